// Definitions of the preparation module's state, its per-molecule release, its
// reset, and the context that carries one molecule's arrays outside the state.
#include <cstdlib>
#include <utility>

#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {

// Per-molecule arrays, each null until allocated. releasePrepArrays frees them with std::free, so
// any non-null one must come from malloc, calloc or realloc.
int* geometryType = nullptr;
int* piElectrons = nullptr;
int* piSystem = nullptr;
// Counts such as this one are zeroed by releasePrepArrays and exchanged by swap_with_module
// together with the arrays.
int nPiSystems = 0;
int* piFlags = nullptr;
double* atomSize = nullptr;
int* savedSymmetryClass = nullptr;
int* firstBondOf = nullptr;
int* firstAngleOf = nullptr;
double* hmoBondOrder = nullptr;
int* bondClass = nullptr;
BondLengthEntry* bondLengths = nullptr;
int nBondLengths = 0;
AngleEntry* bondAngles = nullptr;
int nAngles = 0;
int* stereoTable = nullptr;
signed char* stereoSigns = nullptr;
TorsionEntry* torsionList = nullptr;
int nTorsions = 0;
std::vector<TaBond> taBonds;
// Unlike taBonds, this list is neither swapped into a context nor cleared by releasePrepArrays;
// only resetPrepState empties it.
std::vector<LackingTaType> lackingTaTypes;
TopoDistance* distanceMatrix = nullptr;

// The predefined values outlive releasePrepArrays and every context; only resetPrepState clears
// them.
std::vector<PredefinedBondLength> predefinedBondLengths;
std::vector<PredefinedBondAngle> predefinedBondAngles;
// Raised by each swap_with_module and each releasePrepArrays call. Being unsigned, it wraps to 0
// after its maximum.
unsigned prepArraysGeneration = 0;

// Switch defaults; resetPrepState writes these same values back, so a reset behaves like a fresh
// start for every switch.
int prepMessages = 1;
int hmoTrace = 0;
int angleMessages = 1;
int xrayStatisticsTrace = 0;
int torsionOutput = 0;
int bondLengthWarnings = 1;
int bondLengthErrors = 1;
int keepAllStereo = 0;
int stereo3DWins = 0;
int stereoDescriptorWins = 0;
int doubleBondPerception = 1;
int sybylPhosphorusSulfurCo2 = 1;
int sybylAmidiniumAromatic = 1;
int pyramidalSulfonamides = 0;

namespace {

template <typename T>
void release(T*& pointer) {
  // std::free on null does nothing, and the pointer is nulled afterwards, so releasing an array
  // twice frees it only once.
  std::free(pointer);
  pointer = nullptr;
}

// Exchanges every per-molecule field of the module state with `a`; the one
// list of the fields a context carries.
void swap_with_module(PrepContext::Arrays& a) {
  using std::swap;
  // Counted even though values only move between the module and the context, so a swap registers
  // as a change of the module's arrays.
  ++prepArraysGeneration;
  swap(a.geometryType, geometryType);
  swap(a.piElectrons, piElectrons);
  swap(a.piSystem, piSystem);
  swap(a.nPiSystems, nPiSystems);
  swap(a.piFlags, piFlags);
  swap(a.atomSize, atomSize);
  swap(a.savedSymmetryClass, savedSymmetryClass);
  swap(a.firstBondOf, firstBondOf);
  swap(a.firstAngleOf, firstAngleOf);
  swap(a.hmoBondOrder, hmoBondOrder);
  swap(a.bondClass, bondClass);
  swap(a.bondLengths, bondLengths);
  swap(a.nBondLengths, nBondLengths);
  swap(a.bondAngles, bondAngles);
  swap(a.nAngles, nAngles);
  swap(a.stereoTable, stereoTable);
  swap(a.stereoSigns, stereoSigns);
  swap(a.torsionList, torsionList);
  swap(a.nTorsions, nTorsions);
  swap(a.taBonds, taBonds);
  swap(a.distanceMatrix, distanceMatrix);
}

}  // namespace

void releasePrepArrays() {
  ++prepArraysGeneration;
  release(geometryType);
  release(piElectrons);
  release(piSystem);
  release(piFlags);
  release(atomSize);
  release(savedSymmetryClass);
  release(firstBondOf);
  release(firstAngleOf);
  release(hmoBondOrder);
  release(bondClass);
  release(bondLengths);
  release(bondAngles);
  release(stereoTable);
  release(stereoSigns);
  release(torsionList);
  release(distanceMatrix);
  // clear() alone keeps the vector's capacity; shrink_to_fit asks it to give that memory back as
  // well.
  taBonds.clear();
  taBonds.shrink_to_fit();
  // Counts are zeroed along with the arrays, so a released state has no count describing an array
  // that is gone.
  nPiSystems = 0;
  nBondLengths = 0;
  nAngles = 0;
  nTorsions = 0;
}

// Beyond the per-molecule release, this empties the predefined tables and lackingTaTypes and
// restores every switch to its initial value. prepArraysGeneration keeps counting and is not
// reset.
void resetPrepState() {
  releasePrepArrays();
  predefinedBondLengths.clear();
  predefinedBondAngles.clear();
  prepMessages = 1;
  hmoTrace = 0;
  angleMessages = 1;
  xrayStatisticsTrace = 0;
  torsionOutput = 0;
  lackingTaTypes.clear();
  bondLengthWarnings = 1;
  bondLengthErrors = 1;
  keepAllStereo = 0;
  stereo3DWins = 0;
  stereoDescriptorWins = 0;
  doubleBondPerception = 1;
  sybylPhosphorusSulfurCo2 = 1;
  sybylAmidiniumAromatic = 1;
  pyramidalSulfonamides = 0;
}

PrepContext::~PrepContext() {
  // Frees whatever arrays the context still holds. Through clear(), the module's own arrays end
  // where they were.
  clear();
}

PrepContext::PrepContext(PrepContext&& other) noexcept : arrays_(std::move(other.arrays_)) {
  // Moving copies the raw pointers, so other is reset; otherwise both destructors would free the
  // same arrays.
  other.arrays_ = Arrays{};
}

PrepContext& PrepContext::operator=(PrepContext&& other) noexcept {
  // Without this check a self-move would free the arrays in clear() and then take the emptied
  // values.
  if (this != &other) {
    clear();
    arrays_ = std::move(other.arrays_);
    other.arrays_ = Arrays{};
  }
  return *this;
}

// The context's old arrays are freed first, so the swap leaves the module with nulls and zero
// counts and the context with the module's arrays.
void PrepContext::take() {
  clear();
  swap_with_module(arrays_);
}

void PrepContext::restore() {
  // The module's current arrays are freed before the swap. The context therefore ends with nulls
  // and zero counts, and the module gets back exactly what take() stored.
  releasePrepArrays();
  swap_with_module(arrays_);
}

void PrepContext::clear() {
  if (empty()) return;
  // Release through the module's own release so that the list of arrays and
  // how each is freed is written once: park the context's arrays in the
  // module state, release them, and put the module's arrays back.
  swap_with_module(arrays_);
  releasePrepArrays();
  // After this second swap the context holds the nulls and zeros that the release left, and the
  // module has its own arrays again. prepArraysGeneration rises by three in all.
  swap_with_module(arrays_);
}

// Empty only when every pointer is null, taBonds is empty and every count is zero. A stray nonzero
// count alone makes clear() run, and that run zeroes it.
bool PrepContext::empty() const {
  const Arrays& a = arrays_;
  return a.geometryType == nullptr && a.piElectrons == nullptr && a.piSystem == nullptr &&
         a.piFlags == nullptr && a.atomSize == nullptr && a.savedSymmetryClass == nullptr &&
         a.firstBondOf == nullptr && a.firstAngleOf == nullptr && a.hmoBondOrder == nullptr &&
         a.bondClass == nullptr && a.bondLengths == nullptr && a.bondAngles == nullptr &&
         a.stereoTable == nullptr && a.stereoSigns == nullptr && a.torsionList == nullptr &&
         a.distanceMatrix == nullptr && a.taBonds.empty() && a.nPiSystems == 0 &&
         a.nBondLengths == 0 && a.nAngles == 0 && a.nTorsions == 0;
}

}  // namespace Dravin::Implementation
