// Exported entry for front ends that describe a molecule without the host:
// reads a SMILES text or an atom and bond table into the core, runs the
// valence check and the preparation driver, and returns the prepared
// connection table as plain values. Standard library types only, so a front
// end includes this header without any core header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Dravin {

/// One atom of an input table.
struct InspectInputAtom {
  int element = 6;     ///< atomic number; outside 1..104 the atom is refused
  std::string symbol;  ///< the symbol shown in the refusal of a query or pseudo atom
  int charge = 0;      ///< formal charge
  int mass = 0;        ///< isotope mass number; 0 natural abundance
  int radical = 0;     ///< nonzero for a radical
  int implicit_h = 0;  ///< hydrogens attached but not listed as atoms
  double x = 0.0, y = 0.0, z = 0.0;
};

/// One bond of an input table (1-based atom numbers of the table).
struct InspectInputBond {
  int a = 0;
  int b = 0;
  int order = 1;   ///< 1, 2, 3, or 4 aromatic (given a Kekulé structure)
  int stereo = 0;  ///< wedge at atom a: 1 up, 6 down; other values ignored
};

/// What to inspect: a SMILES text, or (when `smiles` is empty) a table.
struct InspectInput {
  std::string smiles;
  std::string name;  ///< molecule name kept in the CT (tables only)
  std::vector<InspectInputAtom> atoms;
  std::vector<InspectInputBond> bonds;
  int dimension = 0;           ///< 2 or 3: the table's coordinates are used; else none
  bool add_hydrogens = false;  ///< every implicit hydrogen becomes an atom
};

/// One atom of the prepared connection table (CT order).
struct InspectAtom {
  std::string element;  ///< symbol, "*" for no element
  int z = 0;
  int charge = 0;
  int implicit_h = 0;
  int free_electrons = 0;
  int radical = 0;
  int mass = 0;
  int geometry = 0;  ///< geometry type (1 terminal ... 4 tetrahedral, 5, 6 higher)
  std::string sybyl;
  bool aromatic = false;
  bool antiaromatic = false;
  std::vector<int> ring_sizes;  ///< sizes of the smallest-set rings through the atom
  int stereo = 0;               ///< stereo parity
  std::uint32_t symmetry_class = 0;
  int rank = 0;
  int pi_electrons = 0;
  int pi_system = 0;
};

/// One bond of the prepared connection table (bond-list order).
struct InspectBond {
  int a = 0;
  int b = 0;
  int order = 0;       ///< Kekulé order
  int bond_class = 0;  ///< Hückel class (10 single, 15 delocalised, 20 double, 0 none)
  double hmo = 0.0;    ///< Hückel bond order
  bool aromatic = false;
  bool ring = false;
  bool planar = false;
  std::string cistrans;  ///< "none", "cis" or "trans"
  std::string sybyl;     ///< SYBYL bond type ("1", "2", "3", "am", "ar")
};

/// The outcome of an inspection.
struct InspectResult {
  bool ok = false;
  /// Why the input could not be read into the core ("cannot read SMILES: ...",
  /// "atom 3 has more than 6 bonds", ...); empty otherwise.
  std::string read_error;
  /// The input was read but the valence check refused it (its reason is the
  /// last "ERROR " line of `messages`).
  bool valence_failed = false;
  std::vector<InspectAtom> atoms;
  std::vector<InspectBond> bonds;
  std::vector<std::vector<int>> rings;         ///< smallest set of smallest rings, in ring order
  std::vector<std::pair<int, int>> fragments;  ///< first and last atom of each fragment
  /// Everything the core wrote while inspecting, as written.
  std::string messages;
};

/// Signature of the exported entry, for front ends that look it up by name
/// ("dravinInspect") in the library the host has loaded.
using InspectEntry = void (*)(const InspectInput& input, InspectResult& result);

}  // namespace Dravin

/// dravinInspect: reads `input` into the core (SMILES through the core's
/// reader; a table atom for atom, in fragment order), runs the valence check
/// and the preparation driver and fills `result`. The core's messages are
/// captured into `result.messages` and reach no other sink meanwhile. Every
/// per-molecule array of the core is released before it returns. Never throws.
extern "C" [[gnu::visibility("default")]] void dravinInspect(const Dravin::InspectInput& input,
                                                             Dravin::InspectResult& result);
