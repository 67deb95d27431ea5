// Definitions of the geometry optimisation's module-wide state.
#include "dravin/optimize/state.h"

#include "dravin/optimize/forcefield.h"

namespace Dravin::Implementation {

// These initial values match the defaults resetOptimizeState restores below.
int forceFieldTrace = 0;
int ringTorsionSwitch = 0;
std::vector<DistanceConstraint> fixedDistances;
double minContactRatio = 1.0;

std::vector<ChainBond> chainBonds;
std::vector<int> chainBondClass;
std::vector<DistanceTerm> distanceTerms;
std::vector<PlanarTerm> planarTerms;
std::vector<TorsionTerm> torsionTerms;
std::vector<VdwPair> vdwPairs;
std::vector<int> topoMatrix;

double energyDistance = 0.0;
double energyPlanar = 0.0;
double energyTorsion = 0.0;
double energyVdw = 0.0;
double energyTotal = 0.0;

int refine_info = 0;
int refine_debug = 0;

// Caller switches and tables go back to their defaults. freeForceFieldLists then empties the work
// lists and topoMatrix and zeroes the partial energies.
void resetOptimizeState() {
  refine_info = 0;
  refine_debug = 0;
  forceFieldTrace = 0;
  ringTorsionSwitch = 0;
  fixedDistances.clear();
  minContactRatio = 1.0;
  freeForceFieldLists();
}

}  // namespace Dravin::Implementation
