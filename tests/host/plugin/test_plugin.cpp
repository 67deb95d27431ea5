// A minimal plug-in for the loading tests: its entry registers one calculator
// that stores the atom count of a compound (plus a settable offset).
#include "galyxbase/any.h"
#include "galyxbase/exceptions.h"
#include "vorel/calculator.h"
#include "vorel/compound.h"
#include "vorel/property_manager.h"

namespace {

// Counts calls of initDRAVIN. The loading tests read it through hostTestPluginEntries to check how
// often the host ran that entry.
int entries = 0;

// A calculator with one output, the compound's atom count plus the "Offset" control parameter. The
// framework constructs it through the creator that init puts into the CalculatorInfo.
class CalcTestAtomCount : public Vorel::CompoundCalculator {
 public:
  // Both members are resolved once, at construction. The key is looked up by the property name
  // that init declares. The offset is read with toInt from the parameter list that MyCPListCreator
  // builds.
  CalcTestAtomCount(const Vorel::CalculatorInfo& info, Vorel::ControlParameterList* parameters,
                    const std::map<std::string, Vorel::PropertyKey>& keys,
                    Vorel::CalculatorCreationPolicy policy)
      : Vorel::CompoundCalculator(info, parameters, keys, policy),
        countKey_(getMyPropertyKey("M_TEST_ATOMCOUNT")),
        offset_(getMyControlParameter("Offset").toInt()) {}

  // Builds the description that initDRAVIN passes to registerCalculatorInfo. It holds the name,
  // the version text, a creator for this class and a creator for its parameter list.
  static Vorel::CalculatorInfo* init() {
    class MyCPListCreator : public Vorel::CPListCreator {
     public:
      // Each call returns a new list with a single integer parameter, "Offset", which defaults to
      // 0. With the default, the stored value is the plain atom count.
      Vorel::ControlParameterList* create() const override {
        auto* list = new Vorel::ControlParameterList();
        list->push_back(Vorel::ControlParameter("Offset", "Added to the atom count",
                                                GalyxBase::ScalarAny<int>(0)));
        return list;
      }
    };
    auto* info = new Vorel::CalculatorInfo("CalcTestAtomCount", "1.0",
                                           new Vorel::CalculatorCreatorImpl<CalcTestAtomCount>(),
                                           new MyCPListCreator());
    info->setDescription("Atom count of a compound");
    // Declares the integer molecule property this calculator fills, with a default of 0, and marks
    // it to be dropped on structural change. The name must match the key the constructor looks up.
    info->addPropertyInfo(Vorel::PropertyInfo("M_TEST_ATOMCOUNT", "", "Number of atoms",
                                              GalyxBase::ScalarAny<int>(0),
                                              Vorel::Invalidation::onStructuralChange, true));
    return info;
  }

  // Example: with Offset 2, a three-atom compound gets M_TEST_ATOMCOUNT = 3 + 2 = 5. The unsigned
  // count is cast to int before the offset is added.
  void calcForCompound(Vorel::Compound& compound) override {
    compound.setProperty(countKey_,
                         GalyxBase::ScalarAny<int>(static_cast<int>(compound.nAtom()) + offset_));
  }

 private:
  Vorel::PropertyKey countKey_;
  int offset_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void initDRAVIN() {
  // The counter is raised before registration, so a call counts even if registerCalculatorInfo
  // throws.
  ++entries;
  Vorel::PropertyManager::instance().registerCalculatorInfo(CalcTestAtomCount::init());
}

/// A second entry whose registration fails: the host passes the failure on.
extern "C" __attribute__((visibility("default"))) void initFAILING() {
  // Throws before anything reaches the property manager, so calling this entry has no registration
  // side effect.
  throw GalyxBase::InitializationFailedException("Calculator registration refused");
}

/// How often the host called the entry.
extern "C" __attribute__((visibility("default"))) int hostTestPluginEntries() {
  return entries;
}
