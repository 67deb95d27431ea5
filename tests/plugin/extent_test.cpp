// Extent calculators through the host: metadata and parameters, the fixed box
// of an empty compound, bounding boxes, the 2D bond length rule and failures.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dravin/plugin/extent.h"
#include "galyxbase/exceptions.h"
#include "plugin/plugin_fixture.h"
#include "vorel/exceptions.h"
#include "vorel/property_manager.h"

namespace {

using Vector = std::vector<double>;
using plugin_test::buildCompound;

Vorel::PropertyManager& manager() {
  return Vorel::PropertyManager::instance();
}

class Extent : public ::testing::Test {
 protected:
  void SetUp() override { plugin_test::initialise(); }

  /// Stores coordinates (2 or 3 per atom) under `property` on every atom.
  static void place(Vorel::Compound& compound, const char* property,
                    const std::vector<Vector>& coordinates) {
    const Vorel::PropertyKey key = manager().getReadPropertyKey(property);
    // Atoms beyond the given list get no coordinates.
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
      compound.atom(i).setProperty(key, GalyxBase::DoubleVectorAny(coordinates[i]));
    }
  }
  /// A result read through a calculable key of the named calculator.
  static const GalyxBase::Any& result(const Vorel::Compound& compound, const char* property,
                                      const char* calculator, const char* options = "") {
    // The calculable key names the calculator and its option string, so the value is obtained from
    // that calculator.
    return compound.getProperty(manager().getCalculablePropertyKey(property, calculator, options));
  }
  static Vector vec(const Vorel::Compound& compound, const char* property, const char* calc) {
    return result(compound, property, calc).value<Vector>();
  }
  static double num(const Vorel::Compound& compound, const char* property, const char* calc) {
    return result(compound, property, calc).value<double>();
  }
};

TEST_F(Extent, Metadata) {
  struct Case {
    const char* name;
    const char* parameter;
    const char* parameter_text;
    std::vector<std::pair<const char*, const char*>> properties;
  };
  // Properties are listed in the calculators' order, and their texts are compared exactly as
  // reported.
  const std::vector<Case> cases = {
      {"CalcExtentXYZ",
       "A_XYZ",
       "3D coordinates to be used",
       {{"M_XYZ_MIN", "minimal X and Y value"},
        {"M_XYZ_MAX", "minimal X and Y value"},
        {"M_XYZ_CENTER", "center"},
        {"M_XYZ_HEIGHT", "height"},
        {"M_XYZ_WIDTH", "width"},
        {"M_XYZ_DEPTH", "depth"}}},
      {"CalcExtentXY",
       "A_XY",
       "2D coordinates to be used",
       {{"M_XY_MIN", "minimal X and Y value"},
        {"M_XY_MAX", "minimal X and Y value"},
        {"M_XY_CENTER", "center"},
        {"M_XY_HEIGHT", "height"},
        {"M_XY_WIDTH", "width"},
        {"M_XY_NORMED_WIDTH", "normed width"},
        {"M_XY_NORMED_HEIGHT", "normed height"},
        {"M_XY_BONDLENGTH", "default bond lenght"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vorel::CalculatorInfo* info = manager().calculatorInfo(c.name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->version(), "1.0");
    EXPECT_EQ(info->description(), "calculates the minimun and maximum extent of a compound");
    EXPECT_FALSE(info->author().empty());
    ASSERT_EQ(info->propertyInfos().size(), c.properties.size());
    for (std::size_t i = 0; i < c.properties.size(); ++i) {
      const Vorel::PropertyInfo& p = info->propertyInfos()[i];
      EXPECT_EQ(p.name(), c.properties[i].first);
      EXPECT_EQ(p.unit(), "");
      EXPECT_EQ(p.description(), c.properties[i].second);
      EXPECT_EQ(p.invalidation(), Vorel::Invalidation::onStructuralChange);
      EXPECT_TRUE(p.isPublic());
      // The first three properties, MIN, MAX and CENTER, default to vectors and the rest to
      // doubles.
      const bool vector = i < 3;
      EXPECT_EQ(p.defaultValue().holds<Vector>(), vector) << p.name();
      EXPECT_EQ(p.defaultValue().holds<double>(), !vector) << p.name();
    }
    // Each calculator has one control parameter, its coordinate property, whose default is the
    // calculable key of that name with empty calculator and options.
    const auto parameters = info->createControlParameters();
    ASSERT_EQ(parameters->size(), 1u);
    const Vorel::ControlParameter& parameter = *parameters->begin();
    EXPECT_EQ(parameter.name(), c.parameter);
    EXPECT_EQ(parameter.description(), c.parameter_text);
    EXPECT_EQ(parameter.value().value<Vorel::PropertyKey>(),
              manager().getCalculablePropertyKey(c.parameter, "", ""));
  }
}

TEST_F(Extent, CoordinatesParameterMustHoldAKey) {
  for (const char* name : {"CalcExtentXYZ", "CalcExtentXY"}) {
    const Vorel::CalculatorInfo& info = *manager().calculatorInfo(name);
    auto* parameters = new Vorel::ControlParameterList;
    // The coordinate parameter holds an int instead of a PropertyKey.
    parameters->push_back(Vorel::ControlParameter(
        name == std::string("CalcExtentXY") ? "A_XY" : "A_XYZ", "", GalyxBase::ScalarAny<int>(2)));
    // Result keys by property name, as the creator receives them.
    std::map<std::string, Vorel::PropertyKey> keys;
    for (const Vorel::PropertyInfo& p : info.propertyInfos()) {
      keys[p.name()] = manager().getReadPropertyKey(p.name());
    }
    try {
      // Creation itself must throw, naming the given and expected types.
      std::unique_ptr<Vorel::Calculator>(info.creator()->create(
          info, parameters, keys, Vorel::CalculatorCreationPolicy::perCalculation));
      FAIL() << "an int taken for a key";
    } catch (const GalyxBase::WrongTypeException& e) {
      EXPECT_EQ(e.givenType(), "Int");
      EXPECT_EQ(e.expectedType(), "PropertyKey");
    }
  }
}

// With no atoms both calculators return a unit box centred at the origin, so all sizes, normed
// sizes and the bond length are 1.
TEST_F(Extent, EmptyCompoundGetsTheUnitBox) {
  Vorel::Compound empty;
  EXPECT_EQ(vec(empty, "M_XYZ_MIN", "CalcExtentXYZ"), (Vector{-0.5, -0.5, -0.5}));
  EXPECT_EQ(vec(empty, "M_XYZ_MAX", "CalcExtentXYZ"), (Vector{0.5, 0.5, 0.5}));
  EXPECT_EQ(vec(empty, "M_XYZ_CENTER", "CalcExtentXYZ"), (Vector{0, 0, 0}));
  for (const char* p : {"M_XYZ_HEIGHT", "M_XYZ_WIDTH", "M_XYZ_DEPTH"}) {
    EXPECT_EQ(num(empty, p, "CalcExtentXYZ"), 1.0) << p;
  }
  EXPECT_EQ(vec(empty, "M_XY_MIN", "CalcExtentXY"), (Vector{-0.5, -0.5}));
  EXPECT_EQ(vec(empty, "M_XY_MAX", "CalcExtentXY"), (Vector{0.5, 0.5}));
  EXPECT_EQ(vec(empty, "M_XY_CENTER", "CalcExtentXY"), (Vector{0, 0}));
  for (const char* p : {"M_XY_HEIGHT", "M_XY_WIDTH", "M_XY_NORMED_WIDTH", "M_XY_NORMED_HEIGHT",
                        "M_XY_BONDLENGTH"}) {
    EXPECT_EQ(num(empty, p, "CalcExtentXY"), 1.0) << p;
  }
}

TEST_F(Extent, OneAtomHasAPointBox) {
  const auto compound = buildCompound({{6}}, {});
  // One point gives min, max and centre equal to it and zero sizes.
  place(*compound, "A_XYZ", {{1, 2, 3}});
  for (const char* p : {"M_XYZ_MIN", "M_XYZ_MAX", "M_XYZ_CENTER"}) {
    EXPECT_EQ(vec(*compound, p, "CalcExtentXYZ"), (Vector{1, 2, 3})) << p;
  }
  for (const char* p : {"M_XYZ_HEIGHT", "M_XYZ_WIDTH", "M_XYZ_DEPTH"}) {
    EXPECT_EQ(num(*compound, p, "CalcExtentXYZ"), 0.0) << p;
  }
}

TEST_F(Extent, BoxOfSeveralAtomsPerAxis) {
  const auto compound = buildCompound({{6}, {8}, {7}}, {{0, 1}, {1, 2}});
  place(*compound, "A_XYZ", {{1, -2, 0.5}, {-3, 4, 0.25}, {2, 0, -1.5}});
  // Per axis: x over 1, -3, 2 gives min -3, max 2, width 5, centre -0.5; y over -2, 4, 0 gives
  // height 6 and centre 1; z over 0.5, 0.25, -1.5 gives depth 2 and centre -0.5.
  EXPECT_EQ(vec(*compound, "M_XYZ_MIN", "CalcExtentXYZ"), (Vector{-3, -2, -1.5}));
  EXPECT_EQ(vec(*compound, "M_XYZ_MAX", "CalcExtentXYZ"), (Vector{2, 4, 0.5}));
  EXPECT_EQ(vec(*compound, "M_XYZ_CENTER", "CalcExtentXYZ"), (Vector{-0.5, 1, -0.5}));
  EXPECT_EQ(num(*compound, "M_XYZ_WIDTH", "CalcExtentXYZ"), 5.0);
  EXPECT_EQ(num(*compound, "M_XYZ_HEIGHT", "CalcExtentXYZ"), 6.0);
  EXPECT_EQ(num(*compound, "M_XYZ_DEPTH", "CalcExtentXYZ"), 2.0);
}

TEST_F(Extent, BondLengthRuleOfDepictions) {
  struct Case {
    const char* name;
    std::vector<plugin_test::AtomSpec> atoms;
    std::vector<plugin_test::BondSpec> bonds;
    std::vector<Vector> xy;
    double bond_length, width, height;
  };
  // Bond lengths: the H2 pairs of 0.7 and 0.9 average 0.8; ethane's C-H bonds of length 1 are
  // passed over for C-C 1.5; formaldehyde uses C=O 1.2. Width and height are the x and y ranges,
  // e.g. ethane x from -1 to 2.5 gives 3.5.
  const std::vector<Case> cases = {
      // Two H2 molecules only: their mean length.
      {"hydrogen only",
       {{1}, {1}, {1}, {1}},
       {{0, 1}, {2, 3}},
       {{0, 0}, {0.7, 0}, {0, 2}, {0, 2.9}},
       0.8,
       0.7,
       2.9},
      // No bonds: 1.0, so normed sizes equal the plain ones.
      {"no bonds", {{6}, {8}}, {}, {{0, 0}, {3, 4}}, 1.0, 3, 4},
      // Ethane drawn with C-C 1.5 and C-H 1.0: heavy-atom bonds decide.
      {"ethane",
       {{6}, {6}, {1}, {1}, {1}, {1}, {1}, {1}},
       {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}, {1, 6}, {1, 7}},
       {{0, 0}, {1.5, 0}, {-1, 0}, {0, 1}, {0, -1}, {2.5, 0}, {1.5, 1}, {1.5, -1}},
       1.5,
       3.5,
       2},
      // A double bond counts once.
      {"formaldehyde",
       {{6}, {8}, {1}, {1}},
       {{0, 1, 2}, {0, 2}, {0, 3}},
       {{0, 0}, {0, 1.2}, {-1, 0}, {1, 0}},
       1.2,
       2,
       1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto compound = buildCompound(c.atoms, c.bonds);
    place(*compound, "A_XY", c.xy);
    EXPECT_DOUBLE_EQ(num(*compound, "M_XY_BONDLENGTH", "CalcExtentXY"), c.bond_length);
    EXPECT_DOUBLE_EQ(num(*compound, "M_XY_WIDTH", "CalcExtentXY"), c.width);
    EXPECT_DOUBLE_EQ(num(*compound, "M_XY_HEIGHT", "CalcExtentXY"), c.height);
    // Normed sizes are the plain sizes divided by the bond length, e.g. ethane width 3.5 / 1.5.
    EXPECT_DOUBLE_EQ(num(*compound, "M_XY_NORMED_WIDTH", "CalcExtentXY"), c.width / c.bond_length);
    EXPECT_DOUBLE_EQ(num(*compound, "M_XY_NORMED_HEIGHT", "CalcExtentXY"),
                     c.height / c.bond_length);
    const Vector low = vec(*compound, "M_XY_MIN", "CalcExtentXY");
    const Vector high = vec(*compound, "M_XY_MAX", "CalcExtentXY");
    // The centre is the midpoint of MIN and MAX on each axis.
    EXPECT_EQ(vec(*compound, "M_XY_CENTER", "CalcExtentXY"),
              (Vector{(low[0] + high[0]) * 0.5, (low[1] + high[1]) * 0.5}));
  }
}

TEST_F(Extent, UnreadableCoordinatesFailWithATraceLine) {
  struct Case {
    const char* calculator;
    const char* options;  // where the coordinates are read
    std::vector<Vector> stored;
  };
  // The first and third cases point the coordinate parameter at a property no atom has; the second
  // stores only two values where three are needed.
  const std::vector<Case> cases = {
      {"CalcExtentXYZ", "A_XYZ=M_NOWHERE", {}},
      {"CalcExtentXYZ", "", {{1, 2}}},  // too short for 3D
      {"CalcExtentXY", "A_XY=M_NOWHERE", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.calculator) + " " + c.options);
    const auto compound = buildCompound({{6}}, {});
    // Only the too-short case stores coordinates.
    if (!c.stored.empty()) place(*compound, "A_XYZ", c.stored);
    plugin_test::TraceCapture trace(GalyxBase::Trace::fail);
    const auto calculator = manager().createCalculator(
        c.calculator, c.options, Vorel::CalculatorCreationPolicy::perCalculation);
    // A dynamic_cast to a reference throws std::bad_cast if the calculator is not a
    // CompoundCalculator.
    auto& compound_calculator = dynamic_cast<Vorel::CompoundCalculator&>(*calculator);
    try {
      compound_calculator.calcForCompound(*compound);
      FAIL() << "computed without coordinates";
    } catch (const Vorel::CalculationFailedException& e) {
      // The exception names the calculator and carries an empty message; the detail goes to the
      // fail trace, which must begin with the calculator name and method.
      EXPECT_EQ(e.calculatorName(), c.calculator);
      EXPECT_EQ(e.getMessage(), "");
    }
    EXPECT_EQ(trace.text().rfind(std::string(c.calculator) + "::calcForCompound(): ", 0), 0u)
        << trace.text();
    // Nothing may be stored on the compound: it has no properties, or at least no M_XYZ_MIN.
    EXPECT_TRUE(compound->propertyNames().empty() ||
                compound->searchProperty(manager().getReadPropertyKey("M_XYZ_MIN")) == nullptr);
  }
}

}  // namespace
