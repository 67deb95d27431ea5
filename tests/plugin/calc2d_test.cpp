// Tests of the 2D coordinate calculator: its metadata, the "Precision"
// rounding, coordinates reaching the right host atoms when the host's atom
// order differs from the fragment order, cis/trans descriptors carried into
// the drawing, and the failure path (message, no coordinates, nothing left
// behind in the core's state).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/plugin/calc2d.h"
#include "dravin/plugin/convert.h"
#include "dravin/prep/valence.h"
#include "galyxbase/any.h"
#include "galyxbase/text.h"
#include "vorel/compound.h"
#include "vorel/connection_table.h"
#include "vorel/exceptions.h"
#include "vorel/property_manager.h"

namespace {

using Dravin::CalcDravin2d;
using Vec = std::vector<double>;

class CalcDravin2dTest : public ::testing::Test {
 protected:
  // initDRAVIN runs before each test; the host lookup below expects it to have registered
  // CalcDravin2d.
  void SetUp() override { initDRAVIN(); }

  /// A calculator object made from the calculator's own metadata, with
  /// "Precision" set when given.
  static std::unique_ptr<CalcDravin2d> calculator(std::optional<int> precision = {}) {
    // The info is built once and kept for the whole run, since each calculator is made from it.
    static const std::unique_ptr<Vorel::CalculatorInfo> info(CalcDravin2d::init());
    std::unique_ptr<Vorel::ControlParameterList> parameters = info->createControlParameters();
    // Without a value the parameter keeps its default, which Metadata shows is 5.
    if (precision) parameters->find("Precision")->setValue(GalyxBase::ScalarAny<int>(*precision));
    // The map binds the name A_XY to the same read key xy() uses, so values stored by the
    // calculator are found there.
    const std::map<std::string, Vorel::PropertyKey> keys{{"A_XY", xyKey()}};
    // release() hands the raw list to create, and the unique_ptr no longer deletes it.
    Vorel::Calculator* made = info->creator()->create(
        *info, parameters.release(), keys, Vorel::CalculatorCreationPolicy::perCalculation);
    // dynamic_cast gives null if the creator makes some other calculator type, and the unique_ptr
    // then holds null.
    return std::unique_ptr<CalcDravin2d>(dynamic_cast<CalcDravin2d*>(made));
  }

  static Vorel::PropertyKey xyKey() {
    return Vorel::PropertyManager::instance().getReadPropertyKey("A_XY");
  }

  static std::unique_ptr<Vorel::Compound> smiles(const char* text) {
    return std::unique_ptr<Vorel::Compound>(Dravin::convertSmiles(text, true));
  }

  static Vec xy(const Vorel::Atom& atom) {
    const GalyxBase::Any* value = atom.searchProperty(xyKey());
    // An atom without the property yields an empty vector, which the failure test relies on.
    return value == nullptr ? Vec{} : value->value<Vec>();
  }

  /// The unrounded drawing of `compound` in CT order, straight from the core.
  static Vec coreDrawing(const Vorel::Compound& compound) {
    using namespace Dravin::Implementation;
    // The compound is converted into the global currentCT, then correct(1) and layout2D must both
    // return nonzero; only then are the 2 * nAtoms values of coords2D, x and y for each CT atom in
    // turn, copied. cleanupCT runs either way, so an empty result marks failure.
    currentCT = Dravin::convertCompound(compound, false);
    Vec result;
    if (correct(1) != 0 && layout2D() != 0) {
      result.assign(coords2D, coords2D + 2 * currentCT->nAtoms);
    }
    Dravin::cleanupCT(currentCT);
    return result;
  }
};

TEST_F(CalcDravin2dTest, Metadata) {
  const std::unique_ptr<Vorel::CalculatorInfo> info(CalcDravin2d::init());
  EXPECT_EQ(info->name(), "CalcDravin2d");
  EXPECT_EQ(info->version(), "3.2");
  EXPECT_EQ(info->description(),
            "Calculation of 2D coordinates. This calculator is a wrapper for the DRAVIN programm "
            "V3.2");
  EXPECT_FALSE(info->author().empty());
  EXPECT_TRUE(info->literature().empty());
  ASSERT_NE(info->creator(), nullptr);

  // Exactly one property and one parameter are published.
  ASSERT_EQ(info->propertyInfos().size(), 1u);
  const Vorel::PropertyInfo& property = info->propertyInfos().front();
  EXPECT_EQ(property.name(), "A_XY");
  EXPECT_EQ(property.unit(), "");
  EXPECT_EQ(property.description(), "2D cartesian coordinates");
  ASSERT_TRUE(property.defaultValue().holds<Vec>());
  EXPECT_EQ(property.defaultValue().value<Vec>(), (Vec{0.0, 0.0}));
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

TEST_F(CalcDravin2dTest, ComputedByTheHostThroughACalculableKey) {
  Vorel::PropertyManager& manager = Vorel::PropertyManager::instance();
  ASSERT_NE(manager.calculatorInfo("CalcDravin2d"), nullptr) << "not registered by initDRAVIN";
  const auto compound = smiles("Oc1ccccc1C#N");
  // The parameter string makes the host build its own calculator with Precision 2, so each
  // coordinate times 100 must be a whole number.
  const Vorel::PropertyKey key =
      manager.getCalculablePropertyKey("A_XY", "CalcDravin2d", "Precision=2");
  for (std::size_t i = 0; i < compound->nAtom(); ++i) {
    SCOPED_TRACE("atom " + std::to_string(i));
    const GalyxBase::Any& value = compound->atom(i).getProperty(key);
    ASSERT_TRUE(value.holds<Vec>());
    const Vec xy2 = value.value<Vec>();
    ASSERT_EQ(xy2.size(), 2u);
    for (double v : xy2) EXPECT_NEAR(v * 100.0, std::round(v * 100.0), 1e-6);
  }
}

struct PrecisionCase {
  const char* name;
  std::optional<int> precision;  // none: the parameter's default
  int digits;                    // decimals expected in the stored values
};

// Precision -1 is not rejected and rounds to tens, as the digits check shows: a value times 10^-1
// must be whole.
const PrecisionCase kPrecisionCases[] = {
    {"default", {}, 5},
    {"two decimals", 2, 2},
    {"whole numbers", 0, 0},
    {"seven", 7, 7},
    {"tens (not range-checked)", -1, -1},
};

TEST_F(CalcDravin2dTest, EveryCoordinateRoundedToThePrecision) {
  const auto compound = smiles("OC(=O)c1ccc(cc1)N1CCOCC1");
  // The unrounded reference is drawn once; each case then uses a fresh compound so values stored
  // by an earlier case cannot be read back.
  const Vec reference = coreDrawing(*compound);
  ASSERT_EQ(reference.size(), 2 * compound->nAtom());
  for (const PrecisionCase& c : kPrecisionCases) {
    SCOPED_TRACE(c.name);
    const auto fresh = smiles("OC(=O)c1ccc(cc1)N1CCOCC1");
    calculator(c.precision)->calcForCompound(*fresh);
    // One fragment in host order: CT number = host index + 1.
    for (std::size_t i = 0; i < fresh->nAtom(); ++i) {
      const Vec value = xy(fresh->atom(i));
      ASSERT_EQ(value.size(), 2u) << "atom " << i;
      for (int c2 = 0; c2 < 2; ++c2) {
        // Exact equality with GalyxBase::round of the core value means the calculator rounds with
        // the same function and its drawing does not vary between runs.
        EXPECT_EQ(value[c2], GalyxBase::round(reference[2 * i + c2], c.digits));
        const double scaled = value[c2] * std::pow(10.0, c.digits);
        // The tolerance grows with the scaled value, since large doubles lose absolute precision.
        EXPECT_NEAR(scaled, std::round(scaled), 1e-6 * std::max(1.0, std::fabs(scaled)));
      }
    }
  }
}

/// Host atoms in fragment order: connected components ordered by their lowest
/// host index, each in ascending host index, numbered consecutively.
struct FragmentOrder {
  std::vector<int> number;    ///< CT number per host atom
  std::vector<int> fragment;  ///< 0-based fragment per host atom
};

// Each unvisited seed starts a depth-first search that marks its component with the seed index,
// testing every atom for a bond with the popped one; the component's atoms then get consecutive
// numbers in ascending host index. Seeds ascend, so components come out ordered by their lowest
// index.
FragmentOrder fragmentOrder(const Vorel::Compound& compound) {
  const std::size_t n = compound.nAtom();
  std::vector<int> component(n, -1), number(n, 0), fragment(n, 0);
  int next = 0, fragments = 0;
  for (std::size_t seed = 0; seed < n; ++seed) {
    if (component[seed] >= 0) continue;
    std::vector<std::size_t> stack{seed};
    component[seed] = static_cast<int>(seed);
    while (!stack.empty()) {
      const std::size_t a = stack.back();
      stack.pop_back();
      for (std::size_t b = 0; b < n; ++b) {
        if (component[b] < 0 && compound.atom(a).getBondWith(compound.atom(b)) != nullptr) {
          component[b] = static_cast<int>(seed);
          stack.push_back(b);
        }
      }
    }
    // Atoms below seed cannot belong to its component, since the first atom met of each component
    // is its seed.
    for (std::size_t a = seed; a < n; ++a) {
      if (component[a] == static_cast<int>(seed)) {
        number[a] = ++next;
        fragment[a] = fragments;
      }
    }
    ++fragments;
  }
  return {number, fragment};
}

TEST_F(CalcDravin2dTest, FragmentsInterleavedInHostOrder) {
  // Ethanol (C0 C2 O3), methylamine (N1 C4) and a chloride (5), with the
  // hydrogens of both molecules alternating behind them: the host's atom
  // order interleaves the fragments.
  const int hydrogens_on[] = {0, 1, 0, 4, 2, 4, 0, 1, 3, 2, 4};
  // 6 + 11 atoms and 3 + 11 bonds, the counts added below. hydrogens_on[h] is the heavy atom
  // bonded to hydrogen 6 + h, so ethanol (0, 2, 3) gets hydrogens 6, 8, 10, 12, 14 and 15, its
  // nine atoms are numbered 1 to 9, the nitrogen 10 and the chloride 17.
  Vorel::ConnectionTable table(6 + std::size(hydrogens_on), 3 + std::size(hydrogens_on));
  for (int element : {6, 7, 6, 8, 6, 17}) table.addAtom(element, element == 17 ? -1 : 0);
  for (std::size_t h = 0; h < std::size(hydrogens_on); ++h) table.addAtom(1, 0);
  table.addBond(0, 2, 1);
  table.addBond(2, 3, 1);
  table.addBond(1, 4, 1);
  for (std::size_t h = 0; h < std::size(hydrogens_on); ++h) {
    table.addBond(static_cast<unsigned>(hydrogens_on[h]), static_cast<unsigned>(6 + h), 1);
  }
  table.rectifyStructure();
  table.createRealCompound();
  const std::unique_ptr<Vorel::Compound> compound(table.getRealCompound());
  const FragmentOrder order = fragmentOrder(*compound);
  const std::vector<int>& ct_number = order.number;
  ASSERT_EQ(ct_number[1], 10) << "the nitrogen follows the nine atoms of ethanol";

  const Vec reference = coreDrawing(*compound);
  ASSERT_EQ(reference.size(), 2 * compound->nAtom());
  calculator()->calcForCompound(*compound);

  for (std::size_t host = 0; host < compound->nAtom(); ++host) {
    SCOPED_TRACE("host atom " + std::to_string(host));
    const Vec value = xy(compound->atom(host));
    ASSERT_EQ(value.size(), 2u);
    // Each host atom's value must equal the core value of its CT number rounded to the default 5
    // decimals, which shows the mapping from host order to fragment order.
    EXPECT_EQ(value[0], GalyxBase::round(reference[2 * (ct_number[host] - 1)], 5));
    EXPECT_EQ(value[1], GalyxBase::round(reference[2 * (ct_number[host] - 1) + 1], 5));
  }
  // Every host bond is drawn at a bond's length, and each fragment lies at
  // least 2.4 above the ones before it.
  std::vector<double> low(3, 1e9), high(3, -1e9);
  for (std::size_t a = 0; a < compound->nAtom(); ++a) {
    const Vec p = xy(compound->atom(a));
    low[order.fragment[a]] = std::min(low[order.fragment[a]], p[1]);
    high[order.fragment[a]] = std::max(high[order.fragment[a]], p[1]);
    for (std::size_t b = a + 1; b < compound->nAtom(); ++b) {
      if (compound->atom(a).getBondWith(compound->atom(b)) == nullptr) continue;
      const Vec q = xy(compound->atom(b));
      const double d = std::hypot(p[0] - q[0], p[1] - q[1]);
      EXPECT_GT(d, 0.3) << a << "-" << b;
      EXPECT_LT(d, 1.7) << a << "-" << b;
    }
  }
  // Fragments are stacked upward in fragment order; the 1e-4 slack allows for rounding both values
  // to 5 decimals.
  EXPECT_GE(low[1] - high[0], 2.4 - 1e-4);
  EXPECT_GE(low[2] - std::max(high[0], high[1]), 2.4 - 1e-4);
}

struct CisTransCase {
  const char* smiles;
  bool same_side;  // the two fluorines
};

TEST_F(CalcDravin2dTest, DoubleBondDescriptorsDecideTheSides) {
  for (const CisTransCase& c :
       {CisTransCase{"F/C=C/F", false}, CisTransCase{"F/C=C\\F", true},
        CisTransCase{"CCC/C(F)=C(F)/CCC", false}, CisTransCase{"CCC/C(F)=C(F)\\CCC", true}}) {
    SCOPED_TRACE(c.smiles);
    const auto compound = smiles(c.smiles);
    calculator()->calcForCompound(*compound);
    // In these molecules each fluorine is bonded to one carbon of the double bond, so the carbons
    // collected are that bond's two atoms.
    std::vector<int> fluorines, carbons;  // carbons: the two of the double bond
    for (std::size_t i = 0; i < compound->nAtom(); ++i) {
      const Vorel::Atom& atom = compound->atom(i);
      if (atom.element().atomicNumber() == 9) {
        fluorines.push_back(static_cast<int>(i));
        for (std::size_t j = 0; j < compound->nAtom(); ++j) {
          if (j != i && atom.getBondWith(compound->atom(j)) != nullptr) {
            carbons.push_back(static_cast<int>(j));
          }
        }
      }
    }
    ASSERT_EQ(fluorines.size(), 2u);
    ASSERT_EQ(carbons.size(), 2u);
    const Vec a = xy(compound->atom(carbons[0])), b = xy(compound->atom(carbons[1]));
    const auto side = [&](int atom) {
      const Vec p = xy(compound->atom(atom));
      // v is the z part of the cross product (b - a) x (p - a); its sign tells on which side of
      // the line through the double bond p lies, returned as -1, 0 or 1. Swapping the two carbons
      // flips both signs and leaves the comparison unchanged.
      const double v = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
      return (v > 0) - (v < 0);
    };
    // A fluorine on the line would make the same-side test meaningless, so it must lie off it.
    EXPECT_NE(side(fluorines[0]), 0);
    EXPECT_EQ(side(fluorines[0]) == side(fluorines[1]), c.same_side);
  }
}

/// Pentavalent carbon: a carbon bonded to five hydrogens.
std::unique_ptr<Vorel::Compound> pentavalentCarbon() {
  // One carbon and five hydrogens, each bonded to atom 0.
  Vorel::ConnectionTable table(6, 5);
  table.addAtom(6, 0);
  for (unsigned h = 1; h <= 5; ++h) table.addAtom(1, 0);
  for (unsigned h = 1; h <= 5; ++h) table.addBond(0, h, 1);
  table.rectifyStructure();
  table.createRealCompound();
  return std::unique_ptr<Vorel::Compound>(table.getRealCompound());
}

/// A 51-membered ring passes the valence check but is refused by the layout.
std::unique_ptr<Vorel::Compound> ring51() {
  std::string ring = "C1";
  // 50 more carbons after the first give 51 ring atoms.
  for (int i = 1; i < 51; ++i) ring += "C";
  ring += "1";
  return std::unique_ptr<Vorel::Compound>(Dravin::convertSmiles(ring, true));
}

struct FailureCase {
  const char* name;
  std::unique_ptr<Vorel::Compound> (*build)();
};

TEST_F(CalcDravin2dTest, FailureThrowsAndLeavesNothingBehind) {
  using namespace Dravin::Implementation;
  for (const FailureCase& c : {FailureCase{"valence check fails", pentavalentCarbon},
                               FailureCase{"layout refuses", ring51}}) {
    SCOPED_TRACE(c.name);
    const auto compound = c.build();
    // Any exception other than CalculationFailedException escapes and fails the test.
    try {
      calculator()->calcForCompound(*compound);
      // Reached only when calcForCompound returns normally.
      ADD_FAILURE() << "no exception";
    } catch (const Vorel::CalculationFailedException& e) {
      EXPECT_NE(std::string(e.what()).find("Could not generate 2D coordinates"), std::string::npos)
          << e.what();
      EXPECT_EQ(e.calculatorName(), "CalcDravin2d");
    }
    // No atom may keep an A_XY value after a failure.
    for (std::size_t i = 0; i < compound->nAtom(); ++i) {
      EXPECT_TRUE(xy(compound->atom(i)).empty()) << "atom " << i;
    }
    // The core globals must be null again, so the failed calculation has released its connection
    // table and coordinate arrays.
    EXPECT_EQ(currentCT, nullptr);
    EXPECT_EQ(coords2D, nullptr);
    EXPECT_EQ(bondList, nullptr);
    EXPECT_EQ(ringList, nullptr);
  }
  // The next molecule is drawn as usual.
  const auto benzene = smiles("c1ccccc1");
  // A normal drawing right after both failures shows that no leftover state blocks the next
  // calculation.
  calculator()->calcForCompound(*benzene);
  EXPECT_EQ(xy(benzene->atom(0)).size(), 2u);
}

}  // namespace
