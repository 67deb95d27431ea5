// Tests of the 3D coordinate calculator and of buildConformations: metadata,
// the host computing A_XYZ through a calculable key, "Precision" rounding
// against the core's own result, coordinates reaching the right host atoms
// when the host's atom order interleaves fragments, and the failure path.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/plugin/calc3d.h"
#include "dravin/plugin/convert.h"
#include "dravin/prep/valence.h"
#include "galyxbase/any.h"
#include "galyxbase/text.h"
#include "vorel/compound.h"
#include "vorel/connection_table.h"
#include "vorel/exceptions.h"
#include "vorel/property_manager.h"

namespace {

using Dravin::CalcDravin3d;
using Vec = std::vector<double>;

class CalcDravin3dTest : public ::testing::Test {
 protected:
  // Each test starts by calling initDRAVIN; the registration test below expects this call to
  // register CalcDravin3d with the property manager.
  void SetUp() override { initDRAVIN(); }

  // Every calculator comes from one CalculatorInfo, which is built on the first call and kept in a
  // function-local static. "Precision" is set only when a value is given; otherwise it keeps its
  // default of 5, as the Metadata test checks. The parameter list is released into create() with
  // the perCalculation policy. If the creator returns some other type, the dynamic_cast gives
  // null.
  static std::unique_ptr<CalcDravin3d> calculator(std::optional<int> precision = {}) {
    static const std::unique_ptr<Vorel::CalculatorInfo> info(CalcDravin3d::init());
    std::unique_ptr<Vorel::ControlParameterList> parameters = info->createControlParameters();
    if (precision) parameters->find("Precision")->setValue(GalyxBase::ScalarAny<int>(*precision));
    // A_XYZ is mapped to the plain read key, so the calculator writes the same key that xyz()
    // reads.
    const std::map<std::string, Vorel::PropertyKey> keys{{"A_XYZ", xyzKey()}};
    Vorel::Calculator* made = info->creator()->create(
        *info, parameters.release(), keys, Vorel::CalculatorCreationPolicy::perCalculation);
    return std::unique_ptr<CalcDravin3d>(dynamic_cast<CalcDravin3d*>(made));
  }

  static Vorel::PropertyKey xyzKey() {
    return Vorel::PropertyManager::instance().getReadPropertyKey("A_XYZ");
  }

  static std::unique_ptr<Vorel::Compound> smiles(const char* text) {
    return std::unique_ptr<Vorel::Compound>(Dravin::convertSmiles(text, true));
  }

  static Vec xyz(const Vorel::Atom& atom) {
    // A missing A_XYZ gives an empty vector, so the tests can use emptiness to mean that nothing
    // was written.
    const GalyxBase::Any* value = atom.searchProperty(xyzKey());
    return value == nullptr ? Vec{} : value->value<Vec>();
  }

  /// The unrounded 3D structure of `compound` in CT order, from the core.
  static Vec coreStructure(const Vorel::Compound& compound) {
    using namespace Dravin::Implementation;
    // This fills the core's global currentCT. correct(1) must succeed before gen3d() runs, because
    // && short-circuits, and the 3 * nAtoms doubles are copied only when both return nonzero and
    // coords3D is set. Otherwise the result stays empty. cleanupCT runs in either case.
    currentCT = Dravin::convertCompound(compound, true);
    Vec result;
    if (correct(1) != 0 && gen3d() != 0 && coords3D != nullptr) {
      result.assign(coords3D, coords3D + 3 * currentCT->nAtoms);
    }
    Dravin::cleanupCT(currentCT);
    return result;
  }
};

// The fixed strings, the default precision of 5 and the default A_XYZ of {0, 0, 0} are all checked
// exactly.
TEST_F(CalcDravin3dTest, Metadata) {
  const std::unique_ptr<Vorel::CalculatorInfo> info(CalcDravin3d::init());
  EXPECT_EQ(info->name(), "CalcDravin3d");
  EXPECT_EQ(info->version(), "3.2");
  EXPECT_EQ(info->description(),
            "Calculation of 3D coordinates. This calculator is a wrapper for the DRAVIN programm "
            "V3.2");
  EXPECT_FALSE(info->author().empty());
  ASSERT_EQ(info->literature().size(), 2u);
  for (const GalyxBase::Literature& reference : info->literature()) {
    EXPECT_EQ(reference.authors().size(), 3u);
    EXPECT_FALSE(reference.title().empty());
    EXPECT_FALSE(reference.journal().empty());
    // Each reference must have a page range of more than one page.
    EXPECT_LT(reference.firstPage(), reference.lastPage());
  }
  ASSERT_NE(info->creator(), nullptr);
  ASSERT_EQ(info->propertyInfos().size(), 1u);
  const Vorel::PropertyInfo& property = info->propertyInfos().front();
  EXPECT_EQ(property.name(), "A_XYZ");
  EXPECT_EQ(property.unit(), "");
  EXPECT_EQ(property.description(), "3D cartesian coordinates");
  ASSERT_TRUE(property.defaultValue().holds<Vec>());
  EXPECT_EQ(property.defaultValue().value<Vec>(), (Vec{0.0, 0.0, 0.0}));
  EXPECT_EQ(property.invalidation(), Vorel::Invalidation::onStructuralChange);
  EXPECT_TRUE(property.isPublic());
  const std::unique_ptr<Vorel::ControlParameterList> parameters = info->createControlParameters();
  ASSERT_EQ(parameters->size(), 1u);
  const Vorel::ControlParameter& precision = *parameters->begin();
  EXPECT_EQ(precision.name(), "Precision");
  EXPECT_EQ(precision.description(), "The coordinates are stored with the given precision");
  ASSERT_TRUE(precision.value().holds<int>());
  EXPECT_EQ(precision.value().value<int>(), 5);
}

TEST_F(CalcDravin3dTest, ComputedByTheHostThroughACalculableKey) {
  Vorel::PropertyManager& manager = Vorel::PropertyManager::instance();
  ASSERT_NE(manager.calculatorInfo("CalcDravin3d"), nullptr) << "not registered by initDRAVIN";
  const auto compound = smiles("CC(=O)OCC(N)C");
  // Reading the property through this calculable key makes the host run CalcDravin3d with
  // Precision=2 on first access.
  const Vorel::PropertyKey key =
      manager.getCalculablePropertyKey("A_XYZ", "CalcDravin3d", "Precision=2");
  for (std::size_t i = 0; i < compound->nAtom(); ++i) {
    SCOPED_TRACE("atom " + std::to_string(i));
    const GalyxBase::Any& value = compound->atom(i).getProperty(key);
    ASSERT_TRUE(value.holds<Vec>());
    const Vec p = value.value<Vec>();
    ASSERT_EQ(p.size(), 3u);
    // Two decimal places means v * 100 lies within 1e-6 of an integer. For example, 1.23 gives
    // 123.0, which passes, and 1.2345 gives 123.45, which fails.
    for (double v : p) EXPECT_NEAR(v * 100.0, std::round(v * 100.0), 1e-6);
  }
}

TEST_F(CalcDravin3dTest, EveryCoordinateRoundedToThePrecision) {
  const char* const text = "CCOC(=O)C(C)N";
  // The reference comes from a second compound parsed from the same SMILES, so this test relies on
  // the core giving the same structure for both.
  const Vec reference = coreStructure(*smiles(text));
  ASSERT_EQ(reference.size(), 3 * smiles(text)->nAtom());
  // The digit counts cover the default (5), two decimals, whole numbers (0) and more digits than
  // the default (7).
  for (const int digits : {5, 2, 0, 7}) {
    SCOPED_TRACE(digits);
    // A new compound for each precision ensures that no A_XYZ from an earlier round is still
    // present.
    const auto fresh = smiles(text);
    calculator(digits)->calcForCompound(*fresh);
    for (std::size_t i = 0; i < fresh->nAtom(); ++i) {
      const Vec value = xyz(fresh->atom(i));
      ASSERT_EQ(value.size(), 3u) << "atom " << i;
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(value[c], GalyxBase::round(reference[3 * i + c], digits));
    }
    // The exported entry gives the same structure.
    Dravin::ConformerRequest request;
    request.precision = digits;
    // buildConformations returns a flat xyz vector in host atom order, three entries per atom;
    // each slice is compared with the A_XYZ just stored.
    const Dravin::ConformerResult result = Dravin::buildConformations(*fresh, request);
    ASSERT_TRUE(result.ok) << result.reason;
    ASSERT_EQ(result.conformations.size(), 1u);
    EXPECT_EQ(result.conformations[0].relativeEnergy, 0.0);
    for (std::size_t i = 0; i < fresh->nAtom(); ++i) {
      EXPECT_EQ(Vec(result.conformations[0].xyz.begin() + 3 * i,
                    result.conformations[0].xyz.begin() + 3 * i + 3),
                xyz(fresh->atom(i)))
          << "atom " << i;
    }
  }
}

TEST_F(CalcDravin3dTest, InterleavedFragmentsPlacedApart) {
  // Ethanol (C0 C2 O3) and methylamine (N1 C4) with their hydrogens
  // alternating behind them: the host's order interleaves the fragments.
  const int hydrogens_on[] = {0, 1, 0, 4, 2, 4, 0, 1, 3, 2, 4};
  // The capacities are 16 atoms and 14 bonds: 3 heavy-atom bonds plus one bond for each of the 11
  // hydrogens.
  Vorel::ConnectionTable table(5 + std::size(hydrogens_on), 3 + std::size(hydrogens_on));
  for (int element : {6, 7, 6, 8, 6}) table.addAtom(element, 0);
  for (std::size_t h = 0; h < std::size(hydrogens_on); ++h) table.addAtom(1, 0);
  table.addBond(0, 2, 1);
  table.addBond(2, 3, 1);
  table.addBond(1, 4, 1);
  for (std::size_t h = 0; h < std::size(hydrogens_on); ++h) {
    table.addBond(static_cast<unsigned>(hydrogens_on[h]), static_cast<unsigned>(5 + h), 1);
  }
  table.rectifyStructure();
  table.createRealCompound();
  const std::unique_ptr<Vorel::Compound> compound(table.getRealCompound());
  calculator()->calcForCompound(*compound);
  // Fragment of each host atom: ethanol holds C0, C2, O3 and their hydrogens.
  std::vector<int> fragment(compound->nAtom(), 0);
  // Fragment 0 is ethanol and fragment 1 is methylamine; each hydrogen then takes its parent's
  // fragment.
  for (std::size_t i : {1u, 4u}) fragment[i] = 1;
  for (std::size_t h = 0; h < std::size(hydrogens_on); ++h) {
    fragment[5 + h] = fragment[static_cast<std::size_t>(hydrogens_on[h])];
  }
  // The bounding boxes are indexed as 3 * fragment + axis, so entries 0–2 belong to ethanol and
  // entries 3–5 to methylamine.
  Vec low(6, 1e9), high(6, -1e9);
  for (std::size_t a = 0; a < compound->nAtom(); ++a) {
    const Vec p = xyz(compound->atom(a));
    ASSERT_EQ(p.size(), 3u) << a;
    for (int c = 0; c < 3; ++c) {
      low[3 * fragment[a] + c] = std::min(low[3 * fragment[a] + c], p[c]);
      high[3 * fragment[a] + c] = std::max(high[3 * fragment[a] + c], p[c]);
    }
    for (std::size_t b = a + 1; b < compound->nAtom(); ++b) {
      // Each bonded pair is visited once (b > a), and its length must fall between 0.9 and 1.6.
      if (compound->atom(a).getBondWith(compound->atom(b)) == nullptr) continue;
      const Vec q = xyz(compound->atom(b));
      const double d = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
      EXPECT_GT(d, 0.9) << a << "-" << b;
      EXPECT_LT(d, 1.6) << a << "-" << b;
    }
  }
  // The test expects methylamine's minimum to lie 5.0 beyond ethanol's maximum on every axis.
  // Coordinates sent to the wrong host atoms would mix the two boxes and break this gap.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(low[3 + c] - high[c], 5.0, 2e-5) << "axis " << c;
}

/// Pentavalent carbon: a carbon bonded to five hydrogens.
std::unique_ptr<Vorel::Compound> pentavalentCarbon() {
  // This makes one carbon and five hydrogens joined by five single bonds, a structure the core
  // cannot build.
  Vorel::ConnectionTable table(6, 5);
  table.addAtom(6, 0);
  for (unsigned h = 1; h <= 5; ++h) table.addAtom(1, 0);
  for (unsigned h = 1; h <= 5; ++h) table.addBond(0, h, 1);
  table.rectifyStructure();
  table.createRealCompound();
  return std::unique_ptr<Vorel::Compound>(table.getRealCompound());
}

TEST_F(CalcDravin3dTest, FailureThrowsAndLeavesNothingBehind) {
  using namespace Dravin::Implementation;
  const auto compound = pentavalentCarbon();
  try {
    calculator()->calcForCompound(*compound);
    // This is reached only if calcForCompound returned without throwing.
    ADD_FAILURE() << "no exception";
  } catch (const Vorel::CalculationFailedException& e) {
    EXPECT_NE(std::string(e.what()).find("Could not generate 3D coordinates"), std::string::npos)
        << e.what();
    EXPECT_EQ(e.calculatorName(), "CalcDravin3d");
  }
  // A failed run must write A_XYZ on no atom.
  for (std::size_t i = 0; i < compound->nAtom(); ++i) {
    EXPECT_TRUE(xyz(compound->atom(i)).empty()) << "atom " << i;
  }
  // The core's global CT, coordinate, bond and ring pointers must all be released after the
  // failure.
  EXPECT_EQ(currentCT, nullptr);
  EXPECT_EQ(coords3D, nullptr);
  EXPECT_EQ(bondList, nullptr);
  EXPECT_EQ(ringList, nullptr);

  // The exported entry reports the core's own reason and restores the settings.
  Dravin::ConformerRequest request;
  // Asking for four conformations lets the checks below show that multiConf returns to 0 and
  // maxConfs returns to 1.
  request.maxConformations = 4;
  const Dravin::ConformerResult result = Dravin::buildConformations(*compound, request);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.conformations.empty());
  // The reason must be the core's own message rather than the calculator's generic text, and it
  // must appear after "ERROR " in the collected messages.
  EXPECT_NE(result.reason, "Could not generate 3D coordinates") << result.messages;
  EXPECT_NE(result.messages.find("ERROR " + result.reason), std::string::npos) << result.messages;
  EXPECT_EQ(multiConf, 0);
  EXPECT_EQ(maxConfs, 1);
  EXPECT_EQ(currentCT, nullptr);

  // The next molecule is built as usual.
  const auto ethanol = smiles("CCO");
  // A later molecule must still get coordinates, showing that the failure left no state that
  // blocks the next run.
  calculator()->calcForCompound(*ethanol);
  EXPECT_EQ(xyz(ethanol->atom(0)).size(), 3u);
}

TEST_F(CalcDravin3dTest, OpenChainGivesOneConformationOfEnergyZero) {
  const auto compound = smiles("CCCCCCCC(=O)OCC");
  Dravin::ConformerRequest request;
  // Up to five conformations are requested, but this open chain is expected to yield exactly one,
  // with relative energy 0.
  request.maxConformations = 5;
  request.collectMessages = true;
  const Dravin::ConformerResult result = Dravin::buildConformations(*compound, request);
  ASSERT_TRUE(result.ok) << result.reason;
  ASSERT_EQ(result.conformations.size(), 1u);
  EXPECT_EQ(result.conformations[0].relativeEnergy, 0.0);
  EXPECT_EQ(result.conformations[0].xyz.size(), 3 * compound->nAtom());
  // With collectMessages set, INFORMATION lines from gen3d() are kept in the messages.
  EXPECT_NE(result.messages.find("INFORMATION gen3d(): 1 conformation(s) generated\n"),
            std::string::npos)
      << result.messages;
  // Without collecting, only error lines are kept.
  request.collectMessages = false;
  // This run has no errors, so with collecting switched off the messages are empty.
  EXPECT_EQ(Dravin::buildConformations(*compound, request).messages, "");
}

}  // namespace
