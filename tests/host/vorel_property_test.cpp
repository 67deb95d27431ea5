// Property keys, the property store of chemical objects, calculable keys and
// calculator registration.
#include <gtest/gtest.h>

#include <string>

#include "galyxbase/any.h"
#include "support/host_compound.h"
#include "vorel/calculator.h"
#include "vorel/compound.h"
#include "vorel/exceptions.h"
#include "vorel/property_manager.h"

namespace {

using GalyxBase::ScalarAny;
using host_compound::buildCompound;
using Vorel::PropertyKey;
using Vorel::PropertyManager;

// Test calculators. Each records how often it ran, so that tests can tell a
// cached value from a recomputed one.
class CalcTestCounter : public Vorel::CompoundCalculator {
 public:
  // Counts calcForCompound calls across every instance, so a cached value can be told apart from a
  // recomputed one.
  static inline int runs = 0;
  // Counts constructions, so a test can see whether a shared calculator object was reused or a new
  // one was made.
  static inline int constructed = 0;
  // The property key and the Scale value are read once here, so every later calculation uses the
  // values fixed when the object was made.
  CalcTestCounter(const Vorel::CalculatorInfo& info, Vorel::ControlParameterList* parameters,
                  const std::map<std::string, PropertyKey>& keys,
                  Vorel::CalculatorCreationPolicy policy)
      : CompoundCalculator(info, parameters, keys, policy),
        key_(getMyPropertyKey("M_TEST_COUNT")),
        scale_(getMyControlParameter("Scale").toDouble()) {
    ++constructed;
  }
  // Builds the registration record: the name, version and factory, a creator for the default
  // control parameters, and one Double property, M_TEST_COUNT, invalidated on structural change.
  static Vorel::CalculatorInfo* init() {
    class MyCPListCreator : public Vorel::CPListCreator {
     public:
      // Supplies one parameter of each value kind, Double, Unsigned, Bool, String, PropertyKey and
      // DoubleVector, so that option parsing can be checked per type. The DoubleVector one has no
      // text form.
      Vorel::ControlParameterList* create() const override {
        auto* list = new Vorel::ControlParameterList();
        list->push_back(Vorel::ControlParameter("Scale", "Factor", ScalarAny<double>(1.0)));
        list->push_back(Vorel::ControlParameter("Limit", "Upper bound", ScalarAny<unsigned>(10)));
        list->push_back(Vorel::ControlParameter("Strict", "Checks", ScalarAny<bool>(false)));
        list->push_back(Vorel::ControlParameter("Label", "Text", ScalarAny<std::string>("")));
        list->push_back(
            Vorel::ControlParameter("Source", "Coordinates", Vorel::PropertyKeyAny(PropertyKey())));
        list->push_back(
            Vorel::ControlParameter("Points", "Samples", GalyxBase::DoubleVectorAny({})));
        return list;
      }
    };
    // The creator objects allocated here are handed to the info, which registerCalculatorInfo
    // takes over.
    auto* info = new Vorel::CalculatorInfo("CalcTestCounter", "1.0",
                                           new Vorel::CalculatorCreatorImpl<CalcTestCounter>(),
                                           new MyCPListCreator());
    info->addPropertyInfo(Vorel::PropertyInfo("M_TEST_COUNT", "", "Scaled atom count",
                                              ScalarAny<double>(0.0),
                                              Vorel::Invalidation::onStructuralChange, true));
    return info;
  }
  // Stores nAtom times Scale. For example, three atoms with the default 1.0 give 3.0, and two
  // atoms with Scale=2.5 give 5.0.
  void calcForCompound(Vorel::Compound& compound) override {
    ++runs;
    compound.setProperty(key_, ScalarAny<double>(static_cast<double>(compound.nAtom()) * scale_));
  }

 private:
  PropertyKey key_;
  double scale_;
};

// A second calculator of the same property, registered later.
class CalcTestSecond : public Vorel::CompoundCalculator {
 public:
  using CompoundCalculator::CompoundCalculator;
  // Registers the same property name after CalcTestCounter. A key with an empty calculator
  // therefore still gets CalcTestCounter's result, while a key naming CalcTestSecond gets -1.
  static Vorel::CalculatorInfo* init() {
    auto* info = new Vorel::CalculatorInfo(
        "CalcTestSecond", "1.0", new Vorel::CalculatorCreatorImpl<CalcTestSecond>(), nullptr);
    info->addPropertyInfo(Vorel::PropertyInfo("M_TEST_COUNT", "", "other", ScalarAny<double>(0.0),
                                              Vorel::Invalidation::never, true));
    return info;
  }
  void calcForCompound(Vorel::Compound& compound) override {
    compound.setProperty(getMyPropertyKey("M_TEST_COUNT"), ScalarAny<double>(-1.0));
  }
};

// Needs its own result: a cyclic request.
class CalcTestCycle : public Vorel::CompoundCalculator {
 public:
  using CompoundCalculator::CompoundCalculator;
  static Vorel::CalculatorInfo* init() {
    auto* info = new Vorel::CalculatorInfo(
        "CalcTestCycle", "1.0", new Vorel::CalculatorCreatorImpl<CalcTestCycle>(), nullptr);
    info->addPropertyInfo(Vorel::PropertyInfo("M_TEST_CYCLE", "", "cyclic", ScalarAny<int>(0),
                                              Vorel::Invalidation::never, true));
    return info;
  }
  // Requests its own calculable key while that key is being computed. The manager reports this as
  // a cyclic request instead of recursing.
  void calcForCompound(Vorel::Compound& compound) override {
    compound.getProperty(
        PropertyManager::instance().getCalculablePropertyKey("M_TEST_CYCLE", "", ""));
  }
};

// Runs but stores nothing.
class CalcTestLazy : public Vorel::CompoundCalculator {
 public:
  using CompoundCalculator::CompoundCalculator;
  static Vorel::CalculatorInfo* init() {
    auto* info = new Vorel::CalculatorInfo(
        "CalcTestLazy", "1.0", new Vorel::CalculatorCreatorImpl<CalcTestLazy>(), nullptr);
    info->addPropertyInfo(Vorel::PropertyInfo("M_TEST_LAZY", "", "never set", ScalarAny<int>(0),
                                              Vorel::Invalidation::never, true));
    return info;
  }
  // Leaves the property unset, so the framework reports that the calculator did not set it.
  void calcForCompound(Vorel::Compound&) override {}
};

// Fails with its own exception.
class CalcTestFails : public Vorel::CompoundCalculator {
 public:
  using CompoundCalculator::CompoundCalculator;
  static Vorel::CalculatorInfo* init() {
    auto* info = new Vorel::CalculatorInfo(
        "CalcTestFails", "1.0", new Vorel::CalculatorCreatorImpl<CalcTestFails>(), nullptr);
    info->addPropertyInfo(Vorel::PropertyInfo("M_TEST_FAILS", "", "fails", ScalarAny<int>(0),
                                              Vorel::Invalidation::never, true));
    return info;
  }
  // Passing this lets the exception carry the calculator's name, so what() reads "Calculation
  // failed in CalcTestFails: ...".
  void calcForCompound(Vorel::Compound&) override {
    throw Vorel::CalculationFailedException(this, "Could not generate 3D coordinates");
  }
};

// Registration in the process-wide manager is kept, and registering a name twice throws. Every
// fixture SetUp calls this function, so the static flag makes the registration happen once per
// process.
void registerTestCalculators() {
  static bool done = false;
  if (done) return;
  done = true;
  PropertyManager& manager = PropertyManager::instance();
  manager.registerCalculatorInfo(CalcTestCounter::init());
  manager.registerCalculatorInfo(CalcTestSecond::init());
  manager.registerCalculatorInfo(CalcTestCycle::init());
  manager.registerCalculatorInfo(CalcTestLazy::init());
  manager.registerCalculatorInfo(CalcTestFails::init());
}

class VorelProperties : public ::testing::Test {
 protected:
  void SetUp() override { registerTestCalculators(); }
  // Bound to the singleton, so every test of the fixture sees the same registrations and interned
  // keys.
  PropertyManager& manager = PropertyManager::instance();
};

// Keys are interned: the same name and kind give equal keys. A read key differs from a calculable
// key of the same name, and calculable keys also differ by calculator and by option text.
TEST_F(VorelProperties, KeysAreInternedPerNameAndKind) {
  const PropertyKey read = manager.getReadPropertyKey("A_XYZ");
  EXPECT_EQ(read, manager.getReadPropertyKey("A_XYZ"));
  EXPECT_NE(read, manager.getReadPropertyKey("A_XY"));
  const PropertyKey calculable = manager.getCalculablePropertyKey("A_XYZ", "", "");
  EXPECT_NE(read, calculable);
  EXPECT_EQ(calculable, manager.getCalculablePropertyKey("A_XYZ", "", ""));
  EXPECT_NE(calculable, manager.getCalculablePropertyKey("A_XYZ", "CalcDravin3d", ""));
  EXPECT_NE(calculable, manager.getCalculablePropertyKey("A_XYZ", "", "Precision=3"));
  EXPECT_EQ(manager.toName(calculable), "A_XYZ");
  EXPECT_TRUE(manager.isCalculable(calculable));
  EXPECT_FALSE(manager.isCalculable(read));
  EXPECT_EQ(manager.toName(manager.getPropertySearchKey("M_NAME")), "M_NAME");
  // Turning a read key into a search key gives the same key as asking for a search key by that
  // name.
  EXPECT_EQ(manager.toSearchKey(read), manager.getPropertySearchKey("A_XYZ"));
  // A default-constructed key is null and equals ChemObj::nullKey. An empty name is rejected when
  // a key is requested.
  PropertyKey copy;
  EXPECT_TRUE(copy.isNull());
  EXPECT_EQ(copy, Vorel::ChemObj::nullKey);
  copy = read;
  EXPECT_EQ(copy, read);
  EXPECT_THROW(manager.getReadPropertyKey(""), GalyxBase::OperationFailedException);
}

// A read key's text is its bare name, and a null key's text is empty. A calculable key's text is
// name|calculator|options, even when both later parts are empty ("A_XYZ||"). A '|' or '\' inside a
// part gets a backslash, so "Source=A_XY||" becomes "Source=A_XY\|\|" and the field count stays
// three.
TEST_F(VorelProperties, KeyTextRoundTrips) {
  struct Case {
    PropertyKey key;
    const char* text;
  };
  const Case cases[] = {
      {PropertyKey(), ""},
      {manager.getReadPropertyKey("A_XYZ"), "A_XYZ"},
      {manager.getCalculablePropertyKey("A_XYZ", "", ""), "A_XYZ||"},
      {manager.getCalculablePropertyKey("A_XYZ", "CalcDravin3d", "Precision=3"),
       "A_XYZ|CalcDravin3d|Precision=3"},
      {manager.getCalculablePropertyKey("M_TEST_COUNT", "CalcTestCounter", "Source=A_XY||"),
       "M_TEST_COUNT|CalcTestCounter|Source=A_XY\\|\\|"},
      {manager.getReadPropertyKey("ODD|NAME\\"), "ODD\\|NAME\\\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(manager.convertPropertyKey2String(c.key), c.text);
    EXPECT_EQ(manager.convertString2PropertyKey(c.text), c.key);
    EXPECT_EQ(Vorel::PropertyKeyAny(c.key).toString(), c.text);
  }
  // Text with two or four fields is rejected, and so is a calculable text with an empty name.
  for (const char* bad : {"A|B", "A|B|C|D", "|CalcX|"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(manager.convertString2PropertyKey(bad), GalyxBase::OperationFailedException);
  }
}

TEST_F(VorelProperties, SetGetSearchAndRemove) {
  auto compound = buildCompound({{6}, {8}}, {{0, 1, 2}});
  const PropertyKey name = manager.getReadPropertyKey("M_NAME");
  const PropertyKey absent = manager.getReadPropertyKey("M_TEST_ABSENT");
  EXPECT_EQ(compound->searchProperty(name), nullptr);
  compound->setProperty(name, ScalarAny<std::string>("formaldehyde"));
  ASSERT_NE(compound->searchProperty(name), nullptr);
  EXPECT_EQ(compound->getProperty(name).toString(), "formaldehyde");
  // Setting a property again replaces the stored value.
  compound->setProperty(name, ScalarAny<std::string>("methanal"));
  EXPECT_EQ(compound->getProperty(name).toString(), "methanal");
  // Properties are per object: the atoms do not see the compound's.
  EXPECT_EQ(compound->atom(0).searchProperty(name), nullptr);
  // The message names both the property and the object, here "compound(2 atoms)".
  try {
    compound->getProperty(absent);
    FAIL() << "no exception";
  } catch (const Vorel::PropertyNotAvailableException& e) {
    EXPECT_STREQ(e.what(), "Property M_TEST_ABSENT is not set on compound(2 atoms)");
  }
  // Lists only the names of stored values, not of all registered properties.
  EXPECT_EQ(compound->propertyNames(), std::vector<std::string>{"M_NAME"});
  // Reports whether anything was removed, so a second removal of the same key returns false.
  EXPECT_TRUE(compound->removeProperty(name));
  EXPECT_FALSE(compound->removeProperty(name));
  // A null key is rejected differently by the two calls: a write throws OperationFailedException
  // and a read throws PropertyNotAvailableException.
  EXPECT_THROW(compound->setProperty(Vorel::ChemObj::nullKey, ScalarAny<int>(1)),
               GalyxBase::OperationFailedException);
  EXPECT_THROW(compound->getProperty(Vorel::ChemObj::nullKey),
               Vorel::PropertyNotAvailableException);
}

// A search key finds a value stored under the read key of the same name. If nothing is stored,
// getProperty falls back to the registered default, while searchProperty returns nullptr. A name
// with no registered property info throws.
TEST_F(VorelProperties, SearchKeysFindStoredValuesOrTheRegisteredDefault) {
  auto compound = buildCompound({{6}}, {});
  const Vorel::PropertySearchKey name = manager.getPropertySearchKey("M_NAME");
  const Vorel::PropertySearchKey ident = manager.getPropertySearchKey("M_IDENT");
  EXPECT_EQ(compound->searchProperty(name), nullptr);
  EXPECT_EQ(compound->getProperty(name).toString(), "");  // registered default
  compound->setProperty(manager.getReadPropertyKey("M_IDENT"), ScalarAny<std::string>("ID-7"));
  EXPECT_EQ(compound->getProperty(ident).toString(), "ID-7");
  EXPECT_THROW(compound->getProperty(manager.getPropertySearchKey("M_TEST_UNREGISTERED")),
               Vorel::PropertyNotAvailableException);
  // A search never starts a calculation.
  const int before = CalcTestCounter::runs;
  EXPECT_EQ(compound->searchProperty(manager.getPropertySearchKey("M_TEST_COUNT")), nullptr);
  EXPECT_EQ(CalcTestCounter::runs, before);
}

// Three atoms with the default Scale of 1.0 give 3.0. The second read returns the same stored
// object, which the address comparison shows, and no new run happens.
TEST_F(VorelProperties, CalculableKeyComputesOnceAndCaches) {
  auto compound = buildCompound({{6}, {6}, {8}}, {{0, 1}, {1, 2}});
  const PropertyKey read = manager.getReadPropertyKey("M_TEST_COUNT");
  const PropertyKey calculable = manager.getCalculablePropertyKey("M_TEST_COUNT", "", "");
  // A read key never triggers a calculation, so before the calculable read the value is simply
  // absent.
  EXPECT_THROW(compound->getProperty(read), Vorel::PropertyNotAvailableException);
  const int before = CalcTestCounter::runs;
  const GalyxBase::Any& first = compound->getProperty(calculable);
  EXPECT_EQ(first.toDouble(), 3.0);
  EXPECT_EQ(CalcTestCounter::runs, before + 1);
  const GalyxBase::Any& second = compound->getProperty(calculable);
  EXPECT_EQ(&second, &first);
  EXPECT_EQ(CalcTestCounter::runs, before + 1);
  // The stored value is visible through the read key too.
  EXPECT_EQ(compound->getProperty(read).toDouble(), 3.0);
  // A request for an atom runs the compound calculator on the atom's compound;
  // a compound property does not appear on the atom, which the read reports.
  auto other = buildCompound({{6}, {6}}, {{0, 1}});
  // The calculation still stores 2.0 on the compound, which the read below confirms. Only the atom
  // lacks the value, and the message names the atom as "C2".
  try {
    other->atom(1).getProperty(calculable);
    FAIL() << "no exception";
  } catch (const Vorel::CalculationFailedException& e) {
    EXPECT_STREQ(e.what(),
                 "Calculation failed in CalcTestCounter: Property M_TEST_COUNT was not set on C2");
  }
  EXPECT_EQ(other->getProperty(read).toDouble(), 2.0);
}

TEST_F(VorelProperties, CalculatorAndOptionsOfTheKeyAreUsed) {
  auto compound = buildCompound({{6}, {6}}, {{0, 1}});
  // Naming CalcTestSecond in the key selects it even though CalcTestCounter is registered first
  // for the same property.
  const PropertyKey second = manager.getCalculablePropertyKey("M_TEST_COUNT", "CalcTestSecond", "");
  EXPECT_EQ(compound->getProperty(second).toDouble(), -1.0);

  auto scaled = buildCompound({{6}, {6}}, {{0, 1}});
  // Options are separated by ';', and a trailing ';' is allowed. "a\;b" keeps an escaped semicolon
  // inside the Label value. The Source value is read as the text of a calculable key. Two atoms
  // times 2.5 give 5.0.
  const PropertyKey key =
      manager.getCalculablePropertyKey("M_TEST_COUNT", "CalcTestCounter",
                                       "Scale=2.5;Limit=4;Strict=true;Label=a\\;b;Source=A_XYZ||;");
  EXPECT_EQ(scaled->getProperty(key).toDouble(), 5.0);

  // One shared calculator object per calculator and option text.
  const int constructed = CalcTestCounter::constructed;
  // Reading the same key on a new compound reuses the calculator object, so the construction count
  // does not change.
  auto again = buildCompound({{6}}, {});
  again->getProperty(key);
  EXPECT_EQ(CalcTestCounter::constructed, constructed);
}

TEST_F(VorelProperties, OptionsAreReadInTheParameterType) {
  // Each option is read in its parameter's type: "+7" is accepted as Unsigned 7, "1" as true,
  // "x\=y" is unescaped to "x=y", and the Source text becomes a calculable key. The requested
  // creation policy is reported back.
  auto calculator = manager.createCalculator(
      "CalcTestCounter", "Scale=0.5;Limit=+7;Strict=1;Label=x\\=y;Source=A_XY||",
      Vorel::CalculatorCreationPolicy::perCalculation);
  EXPECT_EQ(calculator->creationPolicy(), Vorel::CalculatorCreationPolicy::perCalculation);
  EXPECT_EQ(calculator->getMyControlParameter("Scale").toDouble(), 0.5);
  EXPECT_EQ(calculator->getMyControlParameter("Limit").typeText(), "UnsignedAny");
  EXPECT_EQ(calculator->getMyControlParameter("Limit").toUnsigned(), 7u);
  EXPECT_TRUE(calculator->getMyControlParameter("Strict").toBool());
  EXPECT_EQ(calculator->getMyControlParameter("Label").toString(), "x=y");
  EXPECT_EQ(calculator->getMyControlParameter("Source").value<PropertyKey>(),
            manager.getCalculablePropertyKey("A_XY", "", ""));
  // Defaults stay where no option is given.
  auto plain =
      manager.createCalculator("CalcTestCounter", "", Vorel::CalculatorCreationPolicy::shared);
  EXPECT_EQ(plain->getMyControlParameter("Scale").toDouble(), 1.0);
  EXPECT_EQ(plain->name(), "CalcTestCounter");
}

// Each error names the parameter and the raw value. The cases are a non-numeric Double, a negative
// Unsigned, an unknown Bool text, an unknown parameter, a missing '=' (where the whole option text
// is shown as the value) and a DoubleVector, which has no text form.
TEST_F(VorelProperties, BadOptionsNameTheParameterAndTheValue) {
  struct Case {
    const char* options;
    const char* what;
  };
  const Case cases[] = {
      {"Scale=abc", "Control parameter 'Scale' = abc: cannot be read as Double"},
      {"Limit=-1", "Control parameter 'Limit' = -1: cannot be read as Unsigned"},
      {"Strict=maybe", "Control parameter 'Strict' = maybe: cannot be read as Bool"},
      {"Depth=3", "Control parameter 'Depth' = 3: no such control parameter of CalcTestCounter"},
      {"Scale", "Control parameter 'Scale' = Scale: option is not of the form Name=value"},
      {"Points=1", "Control parameter 'Points' = 1: a DoubleVector cannot be set from text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    try {
      manager.createCalculator("CalcTestCounter", c.options,
                               Vorel::CalculatorCreationPolicy::shared);
      FAIL() << "no exception";
    } catch (const Vorel::ControlParameterWrongException& e) {
      EXPECT_STREQ(e.what(), c.what);
    }
  }
  // The same failure surfaces when a calculable read applies the options.
  auto compound = buildCompound({{6}}, {});
  EXPECT_THROW(compound->getProperty(
                   manager.getCalculablePropertyKey("M_TEST_COUNT", "CalcTestCounter", "Scale=x")),
               Vorel::ControlParameterWrongException);
  // The failed calculable read left nothing behind under the read key.
  EXPECT_EQ(compound->searchProperty(manager.getReadPropertyKey("M_TEST_COUNT")), nullptr);
}

TEST_F(VorelProperties, FailedCalculationsReportTheirCause) {
  auto compound = buildCompound({{6}}, {});
  struct Case {
    const char* property;
    const char* calculator;
    const char* what;
  };
  // The cases cover no calculator registered for the property, a named calculator that does not
  // provide it, a calculator that leaves it unset, a cyclic request, and the calculator's own
  // exception wrapped with its name.
  const Case cases[] = {
      {"M_TEST_NOCALC", "", "No calculator registered for property M_TEST_NOCALC"},
      {"M_TEST_LAZY", "CalcTestCounter", "Calculator CalcTestCounter does not compute M_TEST_LAZY"},
      {"M_TEST_LAZY", "",
       "Calculation failed in CalcTestLazy: Property M_TEST_LAZY was not set on compound(1 atoms)"},
      {"M_TEST_CYCLE", "",
       "Calculation failed in CalcTestCycle: Cyclic request for property M_TEST_CYCLE of "
       "compound(1 atoms)"},
      {"M_TEST_FAILS", "",
       "Calculation failed in CalcTestFails: Could not generate 3D coordinates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    const PropertyKey key = manager.getCalculablePropertyKey(c.property, c.calculator, "");
    // Twice: a failure must not leave the request marked as running.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        compound->getProperty(key);
        FAIL() << "no exception";
      } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), c.what);
      }
    }
  }
  // The wrapped exception also exposes the calculator name and the bare message without the
  // "Calculation failed in" prefix.
  try {
    compound->getProperty(manager.getCalculablePropertyKey("M_TEST_FAILS", "", ""));
  } catch (const Vorel::CalculationFailedException& e) {
    EXPECT_EQ(e.calculatorName(), "CalcTestFails");
    EXPECT_EQ(e.getMessage(), "Could not generate 3D coordinates");
  }
}

TEST_F(VorelProperties, RegistrationRejectsBadInfosAndKeepsOrder) {
  // calculatorNames keeps registration order, so calculators registered before the test ones come
  // first. calculatorsFor lists every calculator of a property in that same order.
  const auto names = manager.calculatorNames();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "CalcFragments");
  EXPECT_EQ(names[1], "CalcNeighbors");
  EXPECT_EQ(manager.calculatorsFor("M_TEST_COUNT"),
            (std::vector<std::string>{"CalcTestCounter", "CalcTestSecond"}));
  struct Case {
    Vorel::CalculatorInfo* info;
    const char* what;
  };
  // The cases are a null info, a duplicate name, a missing factory and an empty name. After all of
  // them are rejected, the list of names is unchanged.
  const Case cases[] = {
      {nullptr, "Cannot register a null calculator info"},
      {CalcTestCounter::init(), "Calculator CalcTestCounter is already registered"},
      {new Vorel::CalculatorInfo("CalcNoFactory", "1", nullptr, nullptr),
       "Calculator CalcNoFactory has no factory"},
      {new Vorel::CalculatorInfo("", "1", new Vorel::CalculatorCreatorImpl<CalcTestLazy>(),
                                 nullptr),
       "Cannot register a calculator without a name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      manager.registerCalculatorInfo(c.info);  // takes ownership also when it throws
      FAIL() << "no exception";
    } catch (const GalyxBase::InitializationFailedException& e) {
      EXPECT_STREQ(e.what(), c.what);
    }
  }
  EXPECT_EQ(manager.calculatorNames(), names);
}

TEST_F(VorelProperties, CalculatorLooksUpItsOwnKeysAndParameters) {
  auto calculator =
      manager.createCalculator("CalcTestCounter", "", Vorel::CalculatorCreationPolicy::shared);
  // A calculator's own property key equals the manager's read key of that name. Unknown property
  // or parameter names throw, and the message names the calculator.
  EXPECT_EQ(calculator->getMyPropertyKey("M_TEST_COUNT"),
            manager.getReadPropertyKey("M_TEST_COUNT"));
  try {
    calculator->getMyPropertyKey("A_XYZ");
    FAIL() << "no exception";
  } catch (const GalyxBase::InitializationFailedException& e) {
    EXPECT_STREQ(e.what(), "Calculator CalcTestCounter has no property A_XYZ");
  }
  try {
    calculator->getMyControlParameter("Precision");
    FAIL() << "no exception";
  } catch (const GalyxBase::InitializationFailedException& e) {
    EXPECT_STREQ(e.what(), "Calculator CalcTestCounter has no control parameter Precision");
  }
  // Asking for an unregistered calculator name throws PropertyNotAvailableException, not
  // InitializationFailedException.
  EXPECT_THROW(manager.createCalculator("CalcUnknown", "", Vorel::CalculatorCreationPolicy::shared),
               Vorel::PropertyNotAvailableException);
}

// Checks, for each registered property info, the type of its default value and its invalidation
// rule.
TEST_F(VorelProperties, FrameworkPropertiesAreRegistered) {
  struct Case {
    const char* name;
    const char* defaultType;
    unsigned invalidation;
  };
  const Case cases[] = {
      {"A_FORMALCHARGE", "IntAny", Vorel::Invalidation::onStructuralChange},
      {"A_FREEEL", "UnsignedAny", Vorel::Invalidation::onStructuralChange},
      {"B_BOORD", "UnsignedAny", Vorel::Invalidation::onStructuralChange},
      {"M_NAME", "StringAny", Vorel::Invalidation::never},
      {"M_IDENT", "StringAny", Vorel::Invalidation::never},
      {"A_G_TETRAHEDRAL", "GroupContainerAny", Vorel::Invalidation::onStructuralChange},
      {"B_G_EZ", "GroupContainerAny", Vorel::Invalidation::onStructuralChange},
      {"M_G_FRAGMENTS", "GroupContainerAny", Vorel::Invalidation::onStructuralChange},
      {"A_G_NEIGHBORS", "GroupContainerAny", Vorel::Invalidation::onStructuralChange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vorel::PropertyInfo* info = manager.propertyInfo(c.name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->defaultValue().typeText(), c.defaultType);
    EXPECT_EQ(info->invalidation(), c.invalidation);
  }
}

TEST_F(VorelProperties, GroupReadsCheckTheValue) {
  auto compound = buildCompound({{6}, {8}}, {{0, 1, 2}});
  const PropertyKey groups = manager.getReadPropertyKey("M_TEST_GROUPS");
  // getGroup checks the stored type: a Double is reported with both the given and the expected
  // type. An empty container throws OutOfBoundException because there is no first group.
  compound->setProperty(groups, ScalarAny<double>(1.0));
  try {
    compound->getGroup(groups);
    FAIL() << "no exception";
  } catch (const GalyxBase::WrongTypeException& e) {
    EXPECT_STREQ(e.what(), "Wrong type: Double given, GroupContainer expected");
  }
  compound->setProperty(groups, Vorel::GroupContainerAny(Vorel::GroupContainer()));
  EXPECT_THROW(compound->getGroup(groups), GalyxBase::OutOfBoundException);
  // Empty places count in size() but not in nAtom() or the atom iteration.
  Vorel::Group partial({&compound->atom(1), nullptr, &compound->atom(0), nullptr});
  EXPECT_EQ(partial.size(), 4u);
  EXPECT_EQ(partial.nAtom(), 2u);
  EXPECT_EQ(partial.atom(1), nullptr);
  EXPECT_EQ(partial.atom(7), nullptr);
  EXPECT_EQ(&*partial.beginAtom(), &compound->atom(1));
  int visited = 0;
  for (auto it = partial.beginAtom(); it != partial.endAtom(); ++it) ++visited;
  EXPECT_EQ(visited, 2);
  compound->setProperty(groups, Vorel::GroupContainerAny(Vorel::GroupContainer({partial, {}})));
  // Each group is printed in parentheses, each atom as its element symbol with a one-based index
  // and each gap as "-". Here atom 1 is printed "O2", atom 0 "C1", and the empty group "()".
  EXPECT_EQ(compound->getProperty(groups).toString(), "[(O2, -, C1, -), ()]");
  // getGroup refers to the first group of getGroups itself, not to a copy, since the places share
  // one address.
  EXPECT_EQ(&compound->getGroup(groups).places(), &compound->getGroups(groups).front().places());
}

TEST(VorelExceptions, TextsCarryTheirParts) {
  // The text has the form "Control parameter 'name' = value: message", with the Double 0.0 printed
  // as "0".
  const Vorel::ControlParameterWrongException wrong("Density", ScalarAny<double>(0.0),
                                                    "smaller than 0");
  EXPECT_STREQ(wrong.what(), "Control parameter 'Density' = 0: smaller than 0");
  EXPECT_EQ(wrong.getMessage(), "smaller than 0");
  EXPECT_EQ(wrong.parameter(), "Density");
  EXPECT_EQ(wrong.valueText(), "0");
  // With an empty message, the ": " suffix is left out of what().
  const Vorel::CalculationFailedException empty("CalcExtentXYZ", "");
  EXPECT_STREQ(empty.what(), "Calculation failed in CalcExtentXYZ");
  EXPECT_EQ(empty.getMessage(), "");
  // Here what(), getMessage and detail all carry the same text.
  const Vorel::ConverterException converter("SMILES not readable(exact reason unknown).",
                                            "SMILES not readable(exact reason unknown).");
  EXPECT_STREQ(converter.what(), "SMILES not readable(exact reason unknown).");
  EXPECT_EQ(converter.detail(), converter.getMessage());
}

}  // namespace
