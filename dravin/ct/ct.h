// The connection table (CT): the generator core's one molecule record, the
// module-wide state beside it (current CT, coordinates, bond and ring lists)
// and the operations that build, copy, split and complete it.
#pragma once

#include <cstdint>

namespace Dravin::Implementation {

/// Most bonds one atom can hold; fixed by the atom record.
inline constexpr int kMaxNeighbours = 6;

// atomFlags bits.
inline constexpr std::uint32_t kAtomDirectionalEnd = 0x8;    ///< end of a '/' or '\' bond (SMILES)
inline constexpr std::uint32_t kAtomRing = 0x200;            ///< ring atom
inline constexpr std::uint32_t kAtomAromaticBit = 0x400;     ///< aromatic (bit 10)
inline constexpr std::uint32_t kAtomAromatic = 0x4400;       ///< aromatic (bits 10 and 14)
inline constexpr std::uint32_t kAtomBracket = 0x800;         ///< written in [] in SMILES
inline constexpr std::uint32_t kAtomAntiaromatic = 0x1000;   ///< antiaromatic (bit 12)
inline constexpr std::uint32_t kAtomAddedHydrogen = 0x2000;  ///< made explicit from nHydrogens
inline constexpr std::uint32_t kAtomAttachmentMask = 0x700000;  ///< attachment point 1..4
inline constexpr int kAtomAttachmentShift = 20;
inline constexpr std::uint32_t kAtomDeriveCharge = 0x4000000;    ///< charge from freeElectrons
inline constexpr std::uint32_t kAtomHigherStereo = 0x8000000;    ///< higher-class stereo mark
inline constexpr std::uint32_t kAtomDeriveRadical = 0x10000000;  ///< radical from odd freeElectrons

// bondFlags bits.
inline constexpr std::uint32_t kBondDirectionUp = 0x1;          ///< SMILES '/' mark
inline constexpr std::uint32_t kBondDirectionDown = 0x6;        ///< SMILES '\' mark
inline constexpr std::uint32_t kBondWedgeMask = 0x60;           ///< wedge symbols (bits 5, 6)
inline constexpr std::uint32_t kBondAromaticBit = 0x80;         ///< aromatic (bit 7)
inline constexpr std::uint32_t kBondAromatic = 0x2000080;       ///< aromatic (bits 7 and 25)
inline constexpr std::uint32_t kBondRing = 0x200;               ///< ring bond
inline constexpr std::uint32_t kBondAntiaromatic = 0x400;       ///< antiaromatic bond
inline constexpr std::uint32_t kBondCis = 0x8000;               ///< lowest neighbours same side
inline constexpr std::uint32_t kBondTrans = 0x10000;            ///< lowest neighbours opposite
inline constexpr std::uint32_t kBondDescriptorReset = 0x80000;  ///< reset by the small-ring rule
inline constexpr std::uint32_t kBondPlanar = 0x200000;          ///< planar bond

/// Element codes at or above this mark pseudo atoms whose bonds stay out of
/// the electron bookkeeping.
inline constexpr int kFirstPseudoElement = 131;

/// One atom of a CT: 58 32-bit words. Atom n (1-based) is atoms[n - 1].
struct CTAtom {
  int number;                  ///< own 1-based number
  int element;                 ///< atomic number; 0 unknown; >= 131 pseudo atom
  int charge;                  ///< formal charge
  int radical;                 ///< 1 with an unpaired electron
  int freeElectrons;           ///< non-bonding valence electrons, never negative
  int nHydrogens;              ///< implicit hydrogens
  int atomWord6;               ///< scratch: component number in makeFragments
  std::uint32_t atomFlags;     ///< kAtom* bits
  int atomWord8;               ///< rank of the symmetry class
  int atomWord9;               ///< symmetry class
  int stereoParity;            ///< 0 none, +-1 tetrahedral, higher classes +-5..+-8
  int stereoRefs[6];           ///< reference atoms of a higher-class parity
  int nbr[6];                  ///< neighbour numbers, ended by the first 0
  int bondOrder[6];            ///< order of the bond in the same place of nbr
  std::uint32_t bondFlags[6];  ///< kBond* bits of the bond in the same place
  char label[8];               ///< atom name
  int atomType;                ///< given type, read by hybridisationGiven
  int atomWords38_43[6];       ///< second per-neighbour array
  int mass;                    ///< isotope mass number, 0 natural
  int atomWords45_57[13];      ///< working fields of later stages
};
static_assert(sizeof(CTAtom) == 58 * 4, "the atom record is 58 words");

/// The CT record. The header work area is core scratch that copies skip; its
/// first word holds the atom capacity of the record (see newCT).
struct _CT {
  int nFragments;
  int* fragmentFirst;  ///< first atom of each fragment, 1-based
  int* fragmentLast;   ///< last atom of each fragment, 1-based
  int nAtoms;
  CTAtom* atoms;  ///< capacity + 1 records
  char ident[80];
  char name[80];
  unsigned char headerWork[948];
  int headerWord1;
  int fillHydrogens;  ///< 1: complete implicit hydrogens from standard valences
  int headerWord3;
  int headerWord4;
  int hybridisationGiven;  ///< 0 none, 1 SYBYL codes, 2 geometry types in atomType
};

/// Atom capacity of `ct` as given to newCT (kept in the header work area).
int capacityOf(const _CT* ct);

// ---------------------------------------------------------------------------
// Module-wide state (defined in ct/state.cpp). Null means absent.

/// The CT every core routine works on.
extern _CT* currentCT;
/// x, y, z per atom in CT order, Angstrom.
extern double* coords3D;
/// x, y per atom in CT order.
extern double* coords2D;
/// (lower atom, higher atom, order) per bond; see buildBondList.
extern int* bondList;
extern int nBonds;
/// Ring description of ring perception; see ct/rings.h.
extern int* ringList;
extern int nRings;

/// 1 (default): the fallback ring finder reports a ring count that differs
/// from the cyclomatic number.
extern int ringMessages;
/// 1: the fallback ring finder reports its elapsed time; 0 by default.
extern int ringTiming;

/// Per-molecule release of the module: frees currentCT with its bond and ring
/// lists and both coordinate arrays and sets them to null/0. Leaves the
/// switches alone. Safe to call when nothing is allocated.
void release_ct_arrays();

/// The one reset of the module: release_ct_arrays() and the switches back to
/// their defaults.
void resetCTState();

// ---------------------------------------------------------------------------
// Records.

/// A new empty CT with room for `capacity` atoms (capacity + 1 records).
_CT* newCT(int capacity);
/// Empties `ct` without releasing its fragment arrays.
void clearCT(_CT* ct);
/// Copies `src` into `dst`, which must hold src->nAtoms atoms.
void copyCT(_CT* dst, const _CT* src);
/// A new CT holding a copy of `src`.
_CT* duplicateCT(const _CT* src);
/// Appends the atoms of `src` behind those of `dst` (capacity for the sum is
/// the caller's duty), shifting neighbour and stereo references.
void appendCT(_CT* dst, const _CT* src);
/// A new one-fragment CT holding the atoms n of `src` with keep[n] != 0
/// (keep is indexed 1..nAtoms), renumbered from 1 in their old order;
/// bonds to dropped atoms are removed. An atom that lost a neighbour keeps
/// no stereo parity, and a bond with such an end keeps no cis/trans mark,
/// since both referred to the lost neighbours. `number` becomes the new
/// position; the old number of new atom k is old_number[k] when given.
_CT* subsetCT(const _CT* src, const unsigned char* keep, int* old_number = nullptr);
/// A new CT holding `a` then `b`; releases a and/or b on request.
_CT* combineCTs(_CT* a, _CT* b, int free_a, int free_b);
/// Releases a CT and its arrays; null is ignored.
void freeCT(_CT* ct);
/// Releases currentCT, ringList and bondList and sets them to null.
void releaseCurrentCT();
/// Sets currentCT, ringList and bondList to null without releasing them.
void forgetCurrentCT();

// ---------------------------------------------------------------------------
// Atoms and bonds.

/// Atom record of 1-based atom number n of `ct`.
inline CTAtom& atomOf(_CT* ct, int n) {
  return ct->atoms[n - 1];
}
inline const CTAtom& atomOf(const _CT* ct, int n) {
  return ct->atoms[n - 1];
}

/// Bond flags of atom index i (0-based) for neighbour index j; 0 unbonded.
std::uint32_t bondFlagsOf(const _CT* ct, int i, int j);
/// Place 0..5 of neighbour b in atom a's lists (1-based numbers), or -1.
int neighbourPlace(const _CT* ct, int a, int b);
/// Number of neighbours of atom n.
int neighbourCount(const _CT* ct, int n);
/// Appends an atom of `element` to currentCT (creating it when absent) and
/// extends the last fragment; returns the new atom count. The atom's number
/// is left 0 for the builder to set. Capacity grows geometrically, so building
/// a CT atom by atom costs linear time; currentCT may move.
int addAtom(int element);
/// Sets or updates bond a-b to `order` on both atoms; 0 when a == b or when a
/// has no free place, else 1.
[[nodiscard]] int setBond(int a, int b, int order);
/// ORs `bits` into the flags of bond a-b on both sides (b's side only when a
/// lacks the bond).
void orBondFlags(int a, int b, std::uint32_t bits);
/// ORs `bits` into atom a's entry for b only.
void orBondFlagsOneSided(int a, int b, std::uint32_t bits);

// ---------------------------------------------------------------------------
// Whole-molecule operations on currentCT.

/// Renumbers currentCT so that each connected component is a contiguous range
/// of atoms, and sets the fragment bounds.
void makeFragments();
/// Rebuilds bondList/nBonds from currentCT.
void buildBondList();
/// freeElectrons (and, where flagged, radical) from valence electrons, bonds,
/// hydrogens and charge.
void deriveFreeElectrons();
/// Charge (and radical) of flagged atoms from their freeElectrons.
void deriveCharges();
/// Implicit hydrogens of atom n by the octet rule.
void fillHydrogensOf(int n);
/// True for the elements whose implicit hydrogens follow from the octet rule
/// (H, B, C, N, O, F, Si, P, S, Cl, Br, I); fillHydrogensOf applies to these.
bool fills_hydrogens(int element);
/// Installs `ct`, builds bond and ring lists, completes hydrogens or charges,
/// restores currentCT. Returns 0.
int completeCT(_CT* ct);

}  // namespace Dravin::Implementation
