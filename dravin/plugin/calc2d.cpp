// CalcDravin2d: compound -> connection table -> valence check -> 2D layout ->
// rounded A_XY on every host atom.
#include "dravin/plugin/calc2d.h"

#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/convert.h"
#include "dravin/plugin/plugin.h"
#include "dravin/prep/valence.h"
#include "galyxbase/any.h"
#include "galyxbase/text.h"
#include "vorel/exceptions.h"

namespace Dravin {

namespace {

// Author text passed to setAuthor in init.
constexpr const char* kAuthor = "libdravin developers; coordinate generator by the DRAVIN authors";
constexpr const char* kDescription =
    "Calculation of 2D coordinates."
    " This calculator is a wrapper for the DRAVIN programm V3.2";
// Reason given by every CalculationFailedException thrown here: a compound that is too large, a
// failed valence check or a failed layout.
constexpr const char* kFailure = "Could not generate 2D coordinates";

}  // namespace

// Reads the A_XY key and "Precision" once, at construction. Every later store uses this member.
CalcDravin2d::CalcDravin2d(const Vorel::CalculatorInfo& info,
                           Vorel::ControlParameterList* parameters,
                           const std::map<std::string, Vorel::PropertyKey>& keys,
                           Vorel::CalculatorCreationPolicy policy)
    : Vorel::CompoundCalculator(info, parameters, keys, policy),
      coordinatesKey(getMyPropertyKey("A_XY")),
      precision(getMyControlParameter("Precision").toInt()) {}

CalcDravin2d::~CalcDravin2d() = default;

Vorel::CalculatorInfo* CalcDravin2d::init() {
  // Each create call builds a fresh list holding the single "Precision" int parameter, with
  // default 5.
  class MyCPListCreator : public Vorel::CPListCreator {
   public:
    Vorel::ControlParameterList* create() const override {
      auto* list = new Vorel::ControlParameterList;
      list->push_back(Vorel::ControlParameter("Precision",
                                              "The coordinates are stored with the given precision",
                                              GalyxBase::ScalarAny<int>(5)));
      return list;
    }
  };
  // The metadata carries a factory for this class and the parameter-list creator. Both are created
  // with new and passed in.
  auto* info = new Vorel::CalculatorInfo(
      "CalcDravin2d", "3.2", new Vorel::CalculatorCreatorImpl<CalcDravin2d>, new MyCPListCreator);
  info->setAuthor(kAuthor);
  info->setDescription(kDescription);
  // The default value holds two doubles, matching the two values stored per atom.
  info->addPropertyInfo(Vorel::PropertyInfo("A_XY", "", "2D cartesian coordinates",
                                            GalyxBase::DoubleVectorAny({0.0, 0.0}),
                                            Vorel::Invalidation::onStructuralChange, true));
  return info;
}

void CalcDravin2d::calcForCompound(Vorel::Compound& compound) {
  using namespace Implementation;
  // The layout draws at most kLayoutMaxAtoms atoms. A larger molecule is
  // refused before its conversion, whose preparation needs memory growing
  // with the square of the atom count.
  if (compound.nAtom() > static_cast<std::size_t>(kLayoutMaxAtoms)) {
    message("ERROR layout2D(): Too many atoms %lu (max. %d)\n",
            static_cast<unsigned long>(compound.nAtom()), kLayoutMaxAtoms);
    throw Vorel::CalculationFailedException(this, kFailure);
  }
  // The conversion runs outside the try, so if it throws there is no table to release. From here
  // on, every path releases currentCT exactly once.
  currentCT = convertCompound(compound, false);
  try {
    // Short-circuit order matters. The layout runs only after correct(1) returns non-zero, and
    // coords2D is read only when the layout also succeeded and the pointer is set.
    if (correct(1) != 0 && layout2D() != 0 && coords2D != nullptr) {
      // The coordinates are stored before cleanupCT releases the table.
      setCoordinates2D(compound, coords2D);
      cleanupCT(currentCT);
      return;
    }
    throw Vorel::CalculationFailedException(this, kFailure);
  } catch (...) {
    cleanupCT(currentCT);
    throw;
  }
}

void CalcDravin2d::setCoordinates2D(Vorel::Compound& compound, double* xy) {
  // The 2 is the number of values per atom, so xy is read in consecutive (x, y) pairs.
  storeRoundedCoordinates(compound, coordinatesKey, xy, 2, precision);
}

}  // namespace Dravin
