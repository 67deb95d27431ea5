// Ring systems in 3D: the ring records of a small-ring system (members,
// bond constraints, fusion links, candidate templates, Pitzer inputs), the
// symbolic conformers the search combines from them, and the routines that
// turn them into built conformers; the big-ring path with its fragments and
// the pseudo atoms that hold free valences during clean-up.
//
// Ownership of the pieces:
//   ringrecords.cpp, ringtempl.cpp, pitzer.cpp, ringsearch.cpp, ringfrag.cpp:
//     records, constraints, template assignment, symbolic search, ringfrag
//   rskelet.cpp, getconf.cpp: ring skeleton in 3D, exocyclic atoms, built
//     conformers, nitrogen inversion
//   bigsys.cpp, bigring.cpp, pseudoatoms.cpp: the big-ring path and pseudo atoms
//   ringsystems.cpp: system decomposition and the per-system loop
#pragma once

#include <cstdint>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/data/ringtemplates.h"

namespace Dravin::Implementation {

/// Largest ring handled by the template path; larger rings take the
/// big-ring path.
inline constexpr int kMaxTemplateRingSize = 9;

/// Element number of a pseudo atom.
inline constexpr int kPseudoElement = -10;

// ---------------------------------------------------------------------------
// Ring records (template path).

/// One oriented copy of a template on a ring: the template's torsions laid
/// on the ring's bonds (bond k joins ring atoms k and k + 1, the last bond
/// closes the ring).
struct TemplateCandidate {
  const RingTemplate* source = nullptr;    ///< template of the working table
  int start = 0;                           ///< template position laid on ring bond 0
  int direction = 1;                       ///< +1 template order, -1 reversed
  int mirror = 0;                          ///< 1 when the torsions were negated
  int torsion[kMaxTemplateRingSize] = {};  ///< degrees, per ring bond
  int energy = 0;                          ///< the template's energy
  int rank = 0;                            ///< 1000 x (gamma difference + mismatches) + energy
  int starred = 0;                         ///< 1 for a distorted variant (name starting with '*')
};

/// A chain of atoms through which another ring joins a ring, with its two
/// bridgeheads.
struct RingBridge {
  int head1 = 0;
  int head2 = 0;
  std::vector<int> atoms;  ///< bridge atoms between the heads
  int handled = 0;
};

/// One ring of a small-ring system, in search order.
struct RingRecord {
  int ringNumber = 0;  ///< 1-based index in ringList
  int size = 0;        ///< n
  int done = 0;
  std::vector<int> atoms;  ///< n + 1 members in ring order, the first repeated
  /// Per ring bond k (atoms[k]-atoms[k+1]): 0 free, 1 near 0 degrees, -1 near
  /// 180, 2 near 0 or 180.
  std::vector<int> planarb;
  std::vector<int> torsion;     ///< current torsion per bond, whole degrees
  std::vector<int> sharedRing;  ///< per bond: earlier record sharing it (index), -1 none
  std::vector<int> sharedBond;  ///< per bond: that record's bond index
  std::vector<int> taoff;       ///< per bond: expected torsion here minus torsion there
  std::vector<int> planarAtom;  ///< per ring atom: 1 when held planar
  float cycd = 0.0f;
  int gamma = 0;
  std::vector<TemplateCandidate> candidates;  ///< ranked, lowest rank first
  int current = -1;                           ///< candidate in use, -1 none
  /// Pitzer inputs per ring bond.
  std::vector<int> pitzerPlus, pitzerMinus, pitzerPlus2, pitzerMinus2, pitzerZero;
  std::uint32_t hashPlus = 0;
  std::uint32_t hashMinus = 0;
  std::vector<int> precursors;  ///< earlier records fused to this one
  std::vector<RingBridge> bridges;
};

/// State of the depth-first template search over ringRecords (ringconf and
/// genconf); reset by genconf.
struct RingSearchState {
  int tolerance = 7;     ///< T, degrees
  int standardOnly = 1;  ///< 1: starred candidates and ranks above the limit are skipped
  int depth = 0;         ///< ring being fitted (index into ringRecords)
  int deepest = 0;       ///< deepest ring reached (1-based count)
  int steps = 0;         ///< candidate trials since the reset
  int elapsedMs = 0;     ///< running total of the measured milliseconds
  std::uint32_t mark = 0;
  int generated = 0;  ///< combinations stored since the reset
};

/// A combination of one template per ring that fits together.
struct SymbolicConformer {
  std::vector<std::vector<int>> torsions;      ///< per record, per ring bond, degrees
  std::vector<const RingTemplate*> templates;  ///< per record
  int energy = 0;
  int deltaTa = 0;
  int pitzerStrain = 0;
  std::uint32_t hash = 0;
  int sequence = 0;
  int usesStarred = 0;  ///< 1 when any ring uses a starred template
};

/// Most combinations genconf generates before it stops.
inline constexpr int kSymbolicGenerationBound = 1000;
/// Tolerance rows of the symbolic search: tolerance (degrees) and whether
/// only the standard candidates may be used.
struct ToleranceRow {
  int tolerance;
  int standardOnly;
};
inline constexpr ToleranceRow kToleranceRows[] = {{7, 1}, {30, 1}, {7, 0}, {30, 0}, {45, 0}};

// The module-wide search state (ringRecords, symbolicConformers,
// extendedTemplates) lives in build3d/state.h.

/// Frees the ring records and the symbolic conformers and resets the search
/// state.
void releaseRingSearch();

/// The invertible-nitrogen test of the ring builders: a tetrahedral nitrogen
/// of currentCT without stereo descriptor (stereoParity 0) and with at least
/// three neighbours; a ring atom passes only with exactly one bond to a
/// non-hydrogen atom outside rings and exactly two ring bonds. Requires
/// geometryType.
bool is_invertible_nitrogen(int n);

// Template path.
/// ringfrag: conformers of the small-ring system in currentCT (rings of at
/// most 9 members) appended to ringConformers, in currentCT's atom order;
/// returns their number, 0 on failure (no atoms, no rings, a larger ring,
/// unsuitable stereo descriptors, templates that cannot be combined, nothing
/// built), each with its message. Works on a copy; currentCT is current
/// again afterwards with its bond and ring lists rebuilt, and the ring
/// records and symbolic conformers are freed. The 3D build keeps several
/// conformers when multiConf is on; `withHistory` is accepted for the
/// callers and has no further effect.
int ringfrag(int withHistory);
/// fillring: one record per ring of ringList with members, constraints and
/// atom planarity.
void fillring();
/// allcis: cis bridgeheads from fused-ring bridges; 0 when descriptors
/// cannot be made consistent.
int allcis(int arg);
/// alltrans: ring-bond cis/trans requirements from double bonds.
void alltrans();
/// Orders ringRecords for the search (each ring after one it shares atoms
/// with, the most connected first) and fills precursors and bridges.
void order_ring_records();
/// Fusion links of every record: for a bond shared with an earlier record
/// sharedRing, sharedBond and taoff, the offset that the substituent
/// positions at the two bridgeheads impose between the bond's torsion in this
/// ring and in the earlier one (0 for two trigonal heads; for tetrahedral
/// heads from their stereo signs, about 0 for a cis and 120 for a trans
/// fusion). Run after allcis, which may change the signs.
void link_fused_rings();
/// alltempl: ranked candidate templates per ring; 0 when a ring has none.
int alltempl();
/// Adds the starred (distorted) templates to every ring's candidates and
/// ranks them anew; sets extendedTemplates.
void add_starred_candidates();
/// The ring preparation of ringfrag on currentCT: fillring, ordering,
/// allcis, alltrans, fusion links, Pitzer inputs and alltempl. 0 when allcis
/// or alltempl fails (the records are kept for the trace).
int prepare_ring_records();
/// The tolerance rows of the symbolic search: genconf per row until one
/// yields conformers, the starred templates added before the third row.
/// Returns the number of symbolic conformers (0 none; with `row_used`, the
/// 0-based row that succeeded, or -1). Writes the time-out and failure
/// messages of ringfrag.
int symbolic_search(int* row_used = nullptr);
/// Pitzer strain term of bond `k` of `record` at torsion `torsion_deg`, in
/// the stored tenths (not yet divided by 10 for large rings).
double pitzer_term(const RingRecord& record, int k, int torsion_deg);
/// Writes the ring records (members, size, gamma, constraints) to the message
/// sink.
void trace_ring_records();
/// Writes the symbolic conformer list to the message sink.
void trace_symbolic_conformers();
/// Substituent values of currentCT into substituentValues.
void computeSubstituentValues();
/// Pitzer inputs of every ring record.
void computePitzerInputs();
/// genconf: symbolic conformers at the current tolerance; their number.
int genconf(int toleranceDeg);
/// ringconf: next consistent combination (1) or none (0).
int ringconf(int restart);

// 3D from symbolic conformers.
/// getconf: builds 3D conformers from the symbolic conformers, lowest
/// energy first, into ringConformers; returns their number, 0 with "ERROR
/// getconf(): Can't build ring fragment" when none builds.
/// Works on currentCT (the prepared working copy of the ring system: its
/// geometry types, bond-length, angle and torsion tables and stereo tables
/// are the module state's) and on ringRecords (atom indexes of currentCT).
/// Per conformer: ring torsions laid on the torsion list, rskelet(0),
/// exocyclic atoms added on the skeleton, rgeo without repulsion, stereo
/// centres checked (a violated one rebuilt with rskelet(1)), signs and
/// internal coordinates taken over, exoSkeleton, rgeo with repulsion when
/// crowded, pconf3d. Stops at the energy window (energyWindowOn,
/// energyWindow above the lowest built), the ring time limit, after the
/// first conformer without `withHistory`, or at maxConfs with it. Without
/// `withHistory` the first built conformer competes with the next one of
/// the same energy that differs from it only in six-rings with a stereo
/// centre, and the one of least 3D steric strain is kept. With
/// flapNitrogens every FlapAllNitrogens pattern of a built conformer is
/// offered to pconf3d with its increment. The prepared tables are restored
/// at the end. When the list was empty on entry and `systemCopy` lists other
/// atoms than currentCT, the stored coordinates are rearranged into
/// systemCopy's atom order by atom number.
int getconf(_CT* systemCopy, int withHistory);
/// rskelet: ring atoms of currentCT in 3D from the ring torsions in the
/// torsion list (working copies), ring by ring in ringRecords order, each
/// docked on the atoms placed before it: the first ring starts with its
/// first atom at the origin, the second on the y axis and the third in the
/// yz plane, turned by 1 degree; every ring's unplaced atoms are grown as a
/// chain whose torsions are adjusted until the ring closes with the target
/// bond lengths and angles (and the angles at docking atoms); when the gap
/// stays at 1.5 Angstrom or more the template torsions are kept (a gap left
/// is for the force field to pull shut). Adjusted torsions of a closed ring
/// are written back to the torsion list (entries marked in `spare`). With
/// `rebuild` no adjustment is made and the first atom grown from a docking
/// atom takes the side its stereo signs ask for. coords3D is allocated anew
/// (unplaced atoms at the origin), atomWord6 marks placed atoms. Returns 1,
/// or 0 with "ERROR rskelet(): Can't dock atom %d to atom %d" or "ERROR
/// rskelet(): Can't add atom %d to atom %d".
int rskelet(int rebuild);
/// exoSkeleton: rebuilds every atom of currentCT from its internal
/// coordinates with the ring atoms of `skeleton` (a CT of the ring atoms,
/// matched by number) kept at their coordinates in coords3D; ring nitrogens
/// are first turned so that their substituents sit equatorial
/// (FlapNitrogen, internal coordinates taken again). With a hypervalent atom
/// the result is cleaned without repulsion, and a violated stereo centre
/// rejects it. Returns 1, or 0 when an atom cannot be placed or rejected.
int exoSkeleton(_CT* skeleton);
/// pconf3d: coords3D (currentCT's atoms) into ringConformers, before the
/// first conformer of strictly greater energy, unless some stored conformer
/// superposes on it with an RMS below ringRms and every atom pair within
/// 0.5 Angstrom ("INFORMATION pconf3d(): Duplicate conformation dropped (RMS
/// %.3f)." with ring tracing). Returns 1 when added (coords3D then freed and
/// null), 0 for a duplicate (coords3D left to the caller).
int pconf3d(double energy);
/// FlapAllNitrogens: next nitrogen-inversion pattern; 1 while one exists,
/// its energy increment in `increment`. The first call (`first` 1) collects
/// up to three invertible ring nitrogens with an exocyclic neighbour, in
/// ring order (increment: the neighbour's substituent value); each call
/// takes the next non-empty subset by binary counting and turns the
/// exocyclic branch of each of its nitrogens over to the other face in
/// coords3D (when present).
int FlapAllNitrogens(int first, int* increment);

// Big-ring path and pseudo atoms.
/// bigsys: one conformer of the current big-ring system into ringConformers.
int bigsys();
/// bigring: one large-ring fragment in 3D.
int bigring();
/// onering3: a single large ring laid out as a crown.
int onering3();
/// PseudoAtoms: pseudo atoms at sp3 bridgeheads, clean-up with repulsion,
/// pseudo atoms removed.
void PseudoAtoms(double weight, const char* title);

// System decomposition.
/// ringsystems: the ring systems of currentCT into ringSystems.
void ringsystems();
/// ringconfs: conformer lists of every ring system; 1 all built, 0 a
/// system failed.
int ringconfs();

}  // namespace Dravin::Implementation
