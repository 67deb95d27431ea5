// Definitions of the 3D construction's module state and its resets.
#include <cstdlib>
#include <cstring>

#include "dravin/build3d/state.h"

namespace Dravin::Implementation {

// Restored to 1 by resetBuild3DState; the chain builder hands out placement order numbers counting
// up from here.
int nextPlacementOrder = 1;

// ===========================================================================
// 3D generation driver (gen3d).
// ===========================================================================

int skip3D = 0;
int multiConf = 0;
int maxConfs = 1;
int simultaneous = 0;
int ringSystemOnly = 0;
int ringAtom = 0;
int addHydrogens = 0;
int restoreInputCT = 0;
int canonicalize = 0;
int noConfAnalysis = 0;
int qualityGate = 1;
int qualityMode = 0;
int torsionOpt = 1;
int allowDuplicates = 0;
int symmetryOff = 0;
int orient = 1;

int driverOptions[kDriverOptionCount] = {};
std::FILE* driverOutput = nullptr;

std::vector<RingSystem> ringSystems;
std::vector<double*> confCoords;
int nConfs = 0;
std::vector<double> confEnergies;
int conformationHistogram[kHistogramSlots] = {};
int hydrogensAdded = 0;
std::vector<int> canonicalNumbering;
int ringTrace = 0;
int energyWindowOn = 1;
double energyWindow = 30.0;
int ringTimeoutOn = 0;
int ringTimeout = 0;
int ringConfCap = 40;
double ringRms = 0.3;
int flapNitrogens = 0;
int amplifyAxial = 0;
int largeRingTrace = 0;
int largeRingWarnings = 1;
int structureTrace = 0;
std::vector<RingConformer> ringConformers;
std::vector<int> substituentValues;
std::vector<unsigned char> aromaticSubstituents;
std::vector<RingRecord> ringRecords;
std::vector<SymbolicConformer> symbolicConformers;
int extendedTemplates = 0;
std::vector<NitrogenFlapCentre> nitrogenFlapCentres;
int nitrogenFlapPattern = 0;
RingSearchState ringSearch;
std::vector<RememberedConformation> matconMemory;
MatconTolerances matconTolerances;

namespace {

// Each entry points at its setting, so resetGeneratorSettings can restore the setting by writing
// defaultValue through the pointer. Settings with no entry here (ringTrace, energyWindow,
// ringTimeout, ringConfCap, ringRms and the traces) are reset one by one in resetGeneratorSettings
// instead. "wh" uses ClearAlso: it clears restoreInputCT and sets addHydrogens through `also`.
const GeneratorSetting kSettings[] = {
    {"no3d", "skip3D", &skip3D, SettingAction::Set, 0},
    {"rc", "multiConf", &multiConf, SettingAction::Set, 0},
    {"mc", "maxConfs", &maxConfs, SettingAction::Value, 1},
    {"sc", "simultaneous", &simultaneous, SettingAction::Set, 0},
    {"rso", "ringSystemOnly", &ringSystemOnly, SettingAction::Value, 0},
    {"ringatom", "ringAtom", &ringAtom, SettingAction::Value, 0},
    {"nh", "addHydrogens", &addHydrogens, SettingAction::Clear, 0},
    {"wh", "restoreInputCT", &restoreInputCT, SettingAction::ClearAlso, 0, &addHydrogens},
    {"canon", "canonicalize", &canonicalize, SettingAction::Set, 0},
    {"q", "noConfAnalysis", &noConfAnalysis, SettingAction::Set, 0},
    {"w", "qualityGate", &qualityGate, SettingAction::Clear, 1},
    {"wb", "qualityMode", &qualityMode, SettingAction::Clear, 0},
    {"o", "torsionOpt", &torsionOpt, SettingAction::Clear, 1},
    {"dup", "allowDuplicates", &allowDuplicates, SettingAction::Set, 0},
    {"symoff", "symmetryOff", &symmetryOff, SettingAction::Set, 0},
    {"ori", "orient", &orient, SettingAction::Set, 1},
    {"flapn", "flapNitrogens", &flapNitrogens, SettingAction::Set, 0},
    {"ampax", "amplifyAxial", &amplifyAxial, SettingAction::Set, 0},
};

/// Capacity of the symbolic conformer list per conformation asked for.
constexpr int kRingConfCapPerConf = 4;

}  // namespace

std::span<const GeneratorSetting> generatorSettings() {
  return kSettings;
}

// A null keyword is rejected before any strcmp. "de", "timeout" and "rms" are handled here and
// return without reaching the table.
bool setGeneratorKeyword(const char* keyword, int value) {
  if (keyword == nullptr) return false;
  // Keywords whose settings are not plain switches of the table.
  if (std::strcmp(keyword, "de") == 0) {
    energyWindowOn = 1;
    // A non-positive value turns the window on but keeps its current width; a positive one sets it
    // in kJ/mol.
    if (value > 0) energyWindow = value;
    return true;
  }
  if (std::strcmp(keyword, "timeout") == 0) {
    // A non-positive value switches the time limit off and stores 0.
    ringTimeoutOn = value > 0 ? 1 : 0;
    ringTimeout = value > 0 ? value : 0;
    return true;
  }
  if (std::strcmp(keyword, "rms") == 0) {
    // The value is in thousandths of an Angstrom: 300 gives 0.3. A non-positive value leaves
    // ringRms unchanged but still counts as handled.
    if (value > 0) ringRms = value / 1000.0;  // given in milli-Angstrom
    return true;
  }
  // "mc" does not return here but falls through to the table, so "mc" 20 sets ringConfCap to 80
  // and then maxConfs to 20. With a non-positive value only maxConfs changes.
  if (std::strcmp(keyword, "mc") == 0 && value > 0) ringConfCap = kRingConfCapPerConf * value;
  // The first entry whose keyword matches is applied, and the function returns true. A keyword
  // with no entry returns false and changes nothing.
  for (const GeneratorSetting& s : kSettings) {
    if (std::strcmp(s.keyword, keyword) != 0) continue;
    switch (s.action) {
      case SettingAction::Set:
        *s.value = 1;
        break;
      case SettingAction::Clear:
        *s.value = 0;
        break;
      case SettingAction::Value:
        *s.value = value;
        break;
      case SettingAction::ClearAlso:
        *s.value = 0;
        *s.also = 1;
        break;
    }
    return true;
  }
  return false;
}

void resetGeneratorSettings() {
  // The output file pointer is forgotten, not closed; the caller keeps that file.
  for (const GeneratorSetting& s : kSettings) *s.value = s.defaultValue;
  std::memset(driverOptions, 0, sizeof driverOptions);
  driverOutput = nullptr;
  std::memset(conformationHistogram, 0, sizeof conformationHistogram);
  ringTrace = 0;
  energyWindowOn = 1;
  energyWindow = 30.0;
  ringTimeoutOn = 0;
  ringTimeout = 0;
  ringConfCap = 40;
  ringRms = 0.3;
  largeRingTrace = 0;
  largeRingWarnings = 1;
  structureTrace = 0;
}

void releaseRingSystems() {
  // The CT of each system is owned by its record, so each is freed before the records are dropped.
  for (RingSystem& system : ringSystems) freeCT(system.ct);
  ringSystems.clear();
}

std::vector<RingFrame> ringFrames;
std::vector<int> ringFrameOwner;

void releaseRingFrames() {
  ringFrames.clear();
  ringFrameOwner.clear();
}

std::vector<RingFragment> ringFragments;

void releaseRingFragments() {
  for (RingFragment& fragment : ringFragments) freeCT(fragment.ct);
  ringFragments.clear();
}

void releaseConformationStore() {
  // Each stored coordinate array is released with std::free before its pointer is cleared, and
  // nConfs goes back to 0 to match the empty store.
  for (double* coords : confCoords) std::free(coords);
  confCoords.clear();
  confEnergies.clear();
  nConfs = 0;
}

void releaseRingSearch() {
  ringRecords.clear();
  symbolicConformers.clear();
  extendedTemplates = 0;
  // The search state is replaced by a default-constructed one, so no progress carries over to the
  // next ring system.
  ringSearch = RingSearchState{};
}

// Releases only per-molecule data. The generator settings, the histogram and hydrogensAdded stay
// as they are, so a run's options last across molecules.
void releaseBuild3dMolecule() {
  releaseRingSystems();
  releaseRingFrames();
  releaseRingSearch();
  releaseConformationStore();
  ringConformers.clear();
  releaseRingFragments();
  substituentValues.clear();
  aromaticSubstituents.clear();
  nitrogenFlapCentres.clear();
  nitrogenFlapPattern = 0;
  matconMemory.clear();
  canonicalNumbering.clear();
}

// The molecule data is released first, then the settings are restored. hydrogensAdded is zeroed
// only here, not by the per-molecule release.
void resetBuild3DState() {
  nextPlacementOrder = 1;
  releaseBuild3dMolecule();
  resetGeneratorSettings();
  hydrogensAdded = 0;
}

}  // namespace Dravin::Implementation
