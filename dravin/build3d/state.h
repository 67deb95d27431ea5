// Module-wide state of the 3D construction: the placement-order counter of
// the chain builder, the generator settings of the
// 3D driver with their keywords, the ring-system records and their conformer
// lists, the conformation store with its energies and the count histogram,
// and the memory of the conformation matcher.
#pragma once

#include <cstdio>
#include <span>
#include <vector>

#include "dravin/build3d/rings.h"
#include "dravin/ct/ct.h"

namespace Dravin::Implementation {

// ---------------------------------------------------------------------------
// Chain builder.

/// The order number the chain builder gives the next atom it places (the
/// value written to atomWord6). inttocar sets it at its start.
extern int nextPlacementOrder;

// ===========================================================================
// 3D generation driver (gen3d): generator settings, ring systems, candidates
// and the conformation store. Defined in build3d/state.cpp.
// ===========================================================================

// ---------------------------------------------------------------------------
// Generator settings. resetGeneratorSettings() gives each its default (the
// value the library initialisation sets); generatorSettings() lists them by
// keyword so that a caller can set them by name.

/// skip3D ("no3d"): gen3d() returns 1 at once and builds nothing. Default 0.
extern int skip3D;
/// multiConf ("rc"): keep every generated conformation instead of only the
/// first; enables the duplicate test and the INFORMATION counts. Default 0.
extern int multiConf;
/// maxConfs ("mc"): most conformations stored per molecule; also sizes the
/// candidate cache (10 x maxConfs, at most 1000). Default 1.
extern int maxConfs;
/// simultaneous ("sc"): combine ring conformers in lock-step (k-th conformer
/// of every system) instead of all combinations. Default 0.
extern int simultaneous;
/// ringSystemOnly ("rso"): 1-based ring system that alone gets several
/// conformers in multiple-conformation use; 0 all. Default 0.
extern int ringSystemOnly;
/// ringAtom ("ringatom"): atom that designates ringSystemOnly. Default 0.
extern int ringAtom;
/// addHydrogens ("nh" clears it): build on a copy of the CT with every
/// implicit hydrogen made an atom. Default 0.
extern int addHydrogens;
/// restoreInputCT ("wh" clears it and sets addHydrogens): with addHydrogens,
/// 1 returns to the CT passed in after building, 0 keeps the completed CT as
/// the result. Default 0.
extern int restoreInputCT;
/// canonicalize ("canon"): build on the canonically numbered CT and map the
/// coordinates back to the caller's atom order. Default 0.
extern int canonicalize;
/// noConfAnalysis ("q"): skip the biphenyl rule and the crowded-atom
/// refinement of each conformation. Default 0.
extern int noConfAnalysis;
/// qualityGate ("w" clears it): a failed quality check rejects the
/// conformation. Default 1.
extern int qualityGate;
/// qualityMode ("wb" clears it): argument of quality(). Default 0.
extern int qualityMode;
/// torsionOpt ("o" clears it): argument of rrefine(). Default 1.
extern int torsionOpt;
/// allowDuplicates ("dup"): no duplicate test. Default 0.
extern int allowDuplicates;
/// symmetryOff ("symoff"): no duplicate test. Default 0.
extern int symmetryOff;
/// orient ("ori"): orient each stored conformation along its principal axes
/// of inertia. Default 1.
extern int orient;

/// Size of the driver's option array.
inline constexpr int kDriverOptionCount = 101;
/// driverOptions: the driver's array of 101 option words, zeroed by the reset.
extern int driverOptions[kDriverOptionCount];
/// driverOutput: the driver's output file; null for none (the reset's value).
extern std::FILE* driverOutput;

/// How a keyword changes its setting.
enum class SettingAction {
  Set,       ///< the setting becomes 1
  Clear,     ///< the setting becomes 0
  Value,     ///< the setting takes the number given with the keyword
  ClearAlso  ///< the setting becomes 0 and `also` becomes 1 ("wh")
};

/// One generator setting as a caller reaches it by keyword.
struct GeneratorSetting {
  const char* keyword;   ///< "no3d", "rc", "mc", ...
  const char* name;      ///< the setting's name, e.g. "multiConf"
  int* value;            ///< the setting itself
  SettingAction action;  ///< what the keyword does
  int defaultValue;      ///< value after resetGeneratorSettings()
  int* also = nullptr;   ///< second setting of a ClearAlso keyword
};

/// Every generator setting with its keyword, in the order of the settings
/// table of the driver.
std::span<const GeneratorSetting> generatorSettings();

/// Applies `keyword` (with `value` for the keywords that take a number, e.g.
/// "mc" 20). Returns false, changing nothing, for an unknown keyword.
bool setGeneratorKeyword(const char* keyword, int value = 0);

/// resetGeneratorSettings: every generator setting to its default, the
/// option array zeroed, the output file forgotten (not closed), and the
/// conformation-count histogram cleared. The run-option reset of initDRAVIN.
void resetGeneratorSettings();

// ---------------------------------------------------------------------------
// Ring systems and their conformers (built by the ring-system builder).

/// One conformer of a ring system: coordinates of the atoms of the system's
/// CT (3 doubles per atom in that CT's order) and its energy (the symbolic
/// conformer's energy plus any nitrogen-inversion increment; 0 on the
/// big-ring path).
struct RingConformer {
  std::vector<double> coords;
  double energy = 0.0;
};

/// One ring system of the current molecule: its own CT (the ring atoms and
/// their directly bonded non-ring atoms, keeping the molecule's atom numbers
/// in moleculeAtom), its conformers in ascending energy, and whether it takes the
/// template path (no atom in a ring of more than 9 members).
struct RingSystem {
  _CT* ct = nullptr;  ///< owned; freed by releaseRingSystems()
  std::vector<RingConformer> conformers;
  int templatePath = 0;
  /// moleculeAtom[k]: the molecule's atom that system atom k (1-based) was
  /// cut from; index 0 unused.
  std::vector<int> moleculeAtom;
};

/// ringSystems: the ring systems of the molecule being built (nRingSystems
/// is its size); they live during one gen3dfrag() call.
extern std::vector<RingSystem> ringSystems;

/// Frees every ring system's CT and empties ringSystems.
void releaseRingSystems();

/// A ring system's chosen conformer laid over the molecule's atoms while
/// inttocar builds the molecule: the system's atoms (ring atoms and their
/// first shell) are put down as one rigid body, so that rings close as
/// built and strained angles and torsions do not pass through internal
/// coordinates. `coords` holds 3 doubles per molecule atom (index of the
/// atom minus 1); `member[a]` (index 0 unused) is kFrameMember for an atom
/// laid by the frame, kFrameReference for a cut neighbour (built as a
/// saturated stand-in) that only helps to orient the frame, 0 otherwise.
inline constexpr unsigned char kFrameMember = 1;
inline constexpr unsigned char kFrameReference = 2;
struct RingFrame {
  std::vector<double> coords;
  std::vector<unsigned char> member;
};

/// ringFrames: the frames of the ring systems of the build under way (one
/// per installed system conformer); ringFrameOwner[a] is 1 + the index of
/// the frame in which molecule atom a is a ring atom (0 outside rings).
/// Filled by buildconf before inttocar and emptied right after it.
extern std::vector<RingFrame> ringFrames;
extern std::vector<int> ringFrameOwner;

/// Empties ringFrames and ringFrameOwner.
void releaseRingFrames();

// ---------------------------------------------------------------------------
// Conformation store, filled by buildconf().

/// confCoords: the stored conformations, each 3 doubles per atom in the
/// caller's atom order (Malloc'ed); nConfs of them are in use.
extern std::vector<double*> confCoords;
/// nConfs: number of stored conformations.
extern int nConfs;
/// confEnergies: relative energy of each stored conformation (its summed
/// ring energy minus that of the cheapest cached candidate; the first is 0).
extern std::vector<double> confEnergies;

/// Histogram slots: index = conformations stored for one molecule (0..100).
inline constexpr int kHistogramSlots = 101;
/// conformationHistogram: molecules counted by the number of conformations
/// stored for them; kept across molecules, cleared by the reset.
extern int conformationHistogram[kHistogramSlots];

/// hydrogensAdded: hydrogens added by the last gen3d() (all fragments).
extern int hydrogensAdded;

/// canonicalNumbering: with canonicalize, entry i (1..nAtoms) is the caller's
/// number of canonical atom i while one gen3dfrag() runs; empty otherwise.
extern std::vector<int> canonicalNumbering;

/// ringTrace: ring-builder tracing; with it the driver reports each duplicate
/// it drops. Default 0.
extern int ringTrace;

/// Frees every stored conformation and empties the store (nConfs 0).
void releaseConformationStore();

// ---------------------------------------------------------------------------
// Ring builder settings and traces (template path, conformer search, big
// rings). Reset by resetGeneratorSettings() with the others.

/// energyWindowOn ("de" sets it): stop building ring conformers once one is
/// more than energyWindow above the lowest built. Default 1.
extern int energyWindowOn;
/// energyWindow ("de" with a value): the window, kJ/mol. Default 30.0.
extern double energyWindow;
/// ringTimeoutOn, ringTimeout ("timeout"): optional time limit of the ring
/// conformer search in ms from the start of the molecule. Default off, 0.
extern int ringTimeoutOn;
extern int ringTimeout;
/// ringConfCap: capacity of the symbolic conformer list; "mc" sets it to
/// 4 x its value. Default 40.
extern int ringConfCap;
/// ringRms ("rms", value in thousandths of an Angstrom): RMS below which two built conformers of a
/// ring system are the same. Default 0.3.
extern double ringRms;
/// flapNitrogens ("flapn"): also build conformers with inverted pyramidal
/// ring nitrogens. Default 0.
extern int flapNitrogens;
/// amplifyAxial ("ampax"): substituent strain inputs times 10. Default 0.
extern int amplifyAxial;
/// largeRingTrace: tracing of the big-ring path. Default 0.
extern int largeRingTrace;
/// largeRingWarnings: the big-ring path's warning switch. Default 1.
extern int largeRingWarnings;
/// structureTrace: intermediate structures of the ring builders are
/// written to the message sink under their titles. Default 0.
extern int structureTrace;

/// ringConformers: the conformer list of the ring system being built, in
/// ascending energy; the ring builders append to it, ringconfs() moves it
/// into the system's record.
extern std::vector<RingConformer> ringConformers;

/// substituentValues: per atom number (index 0 unused) the substituent
/// value of the conformer search, stored as round(10 x value); computed
/// once per molecule before the ring systems are built.
extern std::vector<int> substituentValues;
/// aromaticSubstituents: per atom number (index 0 unused), like
/// substituentValues, whether the atom as the first atom of a ring
/// substituent is part of an aromatic ring (kAromaticSubstituent) or a
/// nitrogen bonded to one (kArylAminoSubstituent: anilino, heteroarylamino).
inline constexpr unsigned char kAromaticSubstituent = 1;
inline constexpr unsigned char kArylAminoSubstituent = 2;
extern std::vector<unsigned char> aromaticSubstituents;

/// ringRecords: the ring records of the small-ring system being searched,
/// in search order; live during one ringfrag() call.
extern std::vector<RingRecord> ringRecords;
/// symbolicConformers: ascending energy (a later one of equal energy
/// first), at most ringConfCap.
extern std::vector<SymbolicConformer> symbolicConformers;
/// extendedTemplates: 1 once the starred templates may be used.
extern int extendedTemplates;
/// ringSearch: the state of the symbolic conformer search.
extern RingSearchState ringSearch;

/// One ring nitrogen FlapAllNitrogens may invert: the nitrogen, its
/// exocyclic neighbour and the energy increment of putting that neighbour
/// axial (its stored substituent value).
struct NitrogenFlapCentre {
  int nitrogen = 0;
  int exocyclic = 0;
  int increment = 0;
};
/// nitrogenFlapCentres: the inversion centres FlapAllNitrogens collected on
/// its first call (at most three, in ring order).
extern std::vector<NitrogenFlapCentre> nitrogenFlapCentres;
/// nitrogenFlapPattern: the last subset of nitrogenFlapCentres handed out,
/// as a binary number (bit k for centre k); 0 before the first.
extern int nitrogenFlapPattern;

// ---------------------------------------------------------------------------
// Fragments of the big-ring system being built (bigsys).

/// One fragment of a big-ring system: its own CT (a copy of the system CT
/// holding only the fragment's atoms), the system atom of each fragment atom
/// (index = fragment atom, 1-based; entry 0 unused), its built coordinates
/// (3 per fragment atom, empty until built), whether it takes the large-ring
/// layout, and the earlier fragment it overlaps (its parent in the build
/// order; -1 for the first).
struct RingFragment {
  _CT* ct = nullptr;  ///< owned; freed by releaseRingFragments()
  std::vector<int> systemAtom;
  std::vector<double> coords;
  int bigFragment = 0;
  int parent = -1;
};

/// ringFragments: the fragment list of the big-ring system being built, in
/// build order (divsys pushes at the front); lives during one bigsys() call.
extern std::vector<RingFragment> ringFragments;

/// Frees every fragment's CT and empties ringFragments.
void releaseRingFragments();

// ---------------------------------------------------------------------------
// Conformation matcher memory (matcon).

/// One accepted conformation as the matcher remembers it.
struct RememberedConformation {
  double energy = 0.0;
  std::vector<double> coords;      ///< 3 per atom, CT order
  std::vector<double> descriptor;  ///< per-atom descriptor, CT order
};

/// matconMemory: the conformations accepted so far for the current molecule.
extern std::vector<RememberedConformation> matconMemory;

/// The matcher's stages and their tolerances.
struct MatconTolerances {
  double energy = 0.5;         ///< energies within this
  double descriptor = 0.1;     ///< each per-atom descriptor within this relative difference
  double descriptorRms = 0.1;  ///< RMS of the relative differences at most this
  double rms = 0.15;           ///< superposition RMS at most this, Angstrom
  double pair = 0.5;           ///< every atom pair within this after superposition, Angstrom
};
/// matconTolerances: set by buildconf before each duplicate test.
extern MatconTolerances matconTolerances;

/// releaseBuild3dMolecule: the 3D construction's share of the per-molecule
/// release: ring systems, ring search, conformation store and matcher memory.
void releaseBuild3dMolecule();

/// resetBuild3DState: the per-molecule release, the placement counter and
/// the generator settings to their defaults.
void resetBuild3DState();

// ===========================================================================
// End of the 3D generation driver block.
// ===========================================================================

}  // namespace Dravin::Implementation
