// The surface calculator through the host: metadata and parameters, the
// vector it stores, its refusals of bad parameters and the core state it
// leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/plugin/calcsurface.h"
#include "dravin/surface/state.h"
#include "galyxbase/any.h"
#include "galyxbase/exceptions.h"
#include "plugin/plugin_fixture.h"
#include "support/crystal_reference.h"
#include "vorel/builtin_calculators.h"
#include "vorel/exceptions.h"
#include "vorel/property_manager.h"

namespace {

using Vector = std::vector<double>;
using plugin_test::buildCompound;

Vorel::PropertyManager& manager() {
  return Vorel::PropertyManager::instance();
}

/// Test-only stand-ins for the host's charge and atomic logP calculators:
/// small element-based values, registered only when the host has none.
class TestAtomValues : public Vorel::CompoundCalculator {
 public:
  using Vorel::CompoundCalculator::CompoundCalculator;
  // This returns a fixed charge or logP for each element; for example, oxygen gives -0.4 as a
  // charge and -0.5 as a logP. Any element other than H, C, N or O gives 0.0.
  static double value(int element, bool charge) {
    switch (element) {
      case 1:
        return charge ? 0.15 : 0.12;
      case 6:
        return charge ? -0.05 : 0.3;
      case 7:
        return charge ? -0.35 : -0.6;
      case 8:
        return charge ? -0.4 : -0.5;
      default:
        return 0.0;
    }
  }
};

// Charge chooses which property and which calculator name an instantiation provides: A_QTOT under
// TestSurfaceCharges, or A_XLOGP under TestSurfaceLogP.
template <bool Charge>
class TestAtomCalculator : public TestAtomValues {
 public:
  using TestAtomValues::TestAtomValues;
  static constexpr const char* kProperty = Charge ? "A_QTOT" : "A_XLOGP";
  // The new CalculatorInfo is handed to the manager by SetUp, and only there.
  static Vorel::CalculatorInfo* init() {
    auto* info =
        new Vorel::CalculatorInfo(Charge ? "TestSurfaceCharges" : "TestSurfaceLogP", "1",
                                  new Vorel::CalculatorCreatorImpl<TestAtomCalculator>, nullptr);
    info->addPropertyInfo(Vorel::PropertyInfo(kProperty, "", "test values",
                                              GalyxBase::ScalarAny<double>(0.0),
                                              Vorel::Invalidation::onStructuralChange, true));
    return info;
  }
  // Each atom gets the table value for its atomic number under this calculator's own property key.
  void calcForCompound(Vorel::Compound& compound) override {
    for (auto it = compound.beginAtom(); it != compound.endAtom(); ++it)
      it->setProperty(getMyPropertyKey(kProperty),
                      GalyxBase::ScalarAny<double>(value(it->element().atomicNumber(), Charge)));
  }
};

class Surface : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_test::initialise();
    // The test calculators are registered only if the manager has no calculator for the property
    // yet, so an existing host calculator keeps precedence. Repeated SetUp calls do not register
    // them twice.
    if (manager().calculatorsFor("A_QTOT").empty())
      manager().registerCalculatorInfo(TestAtomCalculator<true>::init());
    if (manager().calculatorsFor("A_XLOGP").empty())
      manager().registerCalculatorInfo(TestAtomCalculator<false>::init());
  }

  /// Methanol with hydrogens: C, O, H(O), H, H, H, with A_XYZ.
  static std::unique_ptr<Vorel::Compound> methanol() {
    // The bonds are C–O, O–H2 and C–H3/H4/H5. Each atom spec gives an element, and each bond spec
    // gives a pair of atom indices.
    auto c =
        buildCompound({{6}, {8}, {1}, {1}, {1}, {1}}, {{0, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}});
    // The coordinates follow the atom order. All atoms lie in the z = 0 plane except the two
    // methyl hydrogens at z = ±0.8941.
    const std::vector<Vector> xyz = {{-0.0467, 0.6634, 0.0},   {-0.0467, -0.7563, 0.0},
                                     {-0.9729, -1.0485, 0.0},  {-1.0856, 0.9952, 0.0},
                                     {0.4291, 1.0710, 0.8941}, {0.4291, 1.0710, -0.8941}};
    const Vorel::PropertyKey key = manager().getReadPropertyKey("A_XYZ");
    for (std::size_t i = 0; i < xyz.size(); ++i)
      c->atom(i).setProperty(key, GalyxBase::DoubleVectorAny(xyz[i]));
    return c;
  }

  /// M_AC_SURFACE computed afresh with `options` (a value already on the
  /// compound would be returned as it is, whatever the options).
  static Vector surface(Vorel::Compound& compound, const std::string& options = "") {
    // Without this removal, getProperty would return the value left on the compound, computed with
    // other options.
    compound.removeProperty(manager().getReadPropertyKey("M_AC_SURFACE"));
    return compound
        .getProperty(manager().getCalculablePropertyKey("M_AC_SURFACE", "CalcSurface", options))
        .value<Vector>();
  }
};

// CalcSurface is looked up in the registry rather than built here, so this test also checks that
// the fixture's initialise registered it.
TEST_F(Surface, Metadata) {
  const Vorel::CalculatorInfo* info = manager().calculatorInfo("CalcSurface");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->version(), "1.1");
  EXPECT_EQ(info->description(),
            "Calculation of molecular surface This calculator is a wrapper for the PLENUM "
            "programm V1.1");
  EXPECT_FALSE(info->author().empty());
  ASSERT_EQ(info->literature().size(), 1u);
  EXPECT_EQ(info->literature()[0].journal(), "Chem. Reviews");
  EXPECT_EQ(info->literature()[0].authors().size(), 3u);
  ASSERT_EQ(info->propertyInfos().size(), 1u);
  const Vorel::PropertyInfo& p = info->propertyInfos()[0];
  EXPECT_EQ(p.name(), "M_AC_SURFACE");
  EXPECT_EQ(p.unit(), "");
  EXPECT_EQ(p.description(), "Autocorrelation coefficients of surface property points");
  ASSERT_TRUE(p.defaultValue().holds<Vector>());
  EXPECT_TRUE(p.defaultValue().value<Vector>().empty());
  EXPECT_EQ(p.invalidation(), Vorel::Invalidation::onStructuralChange);
  EXPECT_TRUE(p.isPublic());

  // Each row gives a parameter's name, description, value type name and default value as text, in
  // the order createControlParameters lists them.
  struct Parameter {
    const char* name;
    const char* description;
    const char* type;
    const char* value;
  };
  const Parameter expected[] = {
      {"MinNumberOfPoints", "Minimum number of surface points", "Int", "0"},
      {"NumberIntervals", "Number of 3D distance intervals", "Int", "12"},
      {"MinDist", "Minimum 3D distance", "Double", "1"},
      {"MaxDist", "Maximum 3D distance", "Double", "13"},
      {"AutocorrModel", "Autocorrelation model (Moreau [default], Moran, Geary)", "String",
       "Moreau"},
      {"SurfaceModel", "Molecular surface model (Conolly, Richards)", "String", "Conolly"},
      {"DielectricConstant", "Dielectric constant for calculation of ESP", "Double", "1"},
      {"HydrophobicityModel",
       "Hydrophobicity potential (HYP, AlogP required) according to model <arg> (Heiden "
       "[default], Audry)",
       "String", "Heiden"},
      {"SurfaceProperty", "Calculate surface property <arg> (ESP [default], HYP, HBP)", "String",
       "ESP"},
      {"Density", "Point density on surface", "Double", "10"},
  };
  const auto parameters = info->createControlParameters();
  ASSERT_EQ(parameters->size(), std::size(expected));
  // k walks expected alongside the list; the size assertion above keeps k within range.
  std::size_t k = 0;
  for (const Vorel::ControlParameter& parameter : *parameters) {
    SCOPED_TRACE(expected[k].name);
    EXPECT_EQ(parameter.name(), expected[k].name);
    EXPECT_EQ(parameter.description(), expected[k].description);
    EXPECT_EQ(parameter.value().typeName(), expected[k].type);
    EXPECT_EQ(parameter.value().toString(), expected[k].value);
    ++k;
  }
}

TEST_F(Surface, EveryPropertyGivesAFiniteVectorOfTheRequestedLength) {
  const auto c = methanol();
  struct Case {
    const char* options;
    std::size_t length;
  };
  // The length follows NumberIntervals: 12 by default and 7 where it is set to 7.
  const Case cases[] = {{"", 12},
                        {"SurfaceProperty=HYP", 12},
                        {"SurfaceProperty=HYP;HydrophobicityModel=Audry", 12},
                        {"SurfaceProperty=HBP", 12},
                        {"SurfaceModel=Richards;AutocorrModel=Moran", 12},
                        {"AutocorrModel=Geary;NumberIntervals=7;MinDist=0;MaxDist=8", 7},
                        {"Density=2;MinNumberOfPoints=2000", 12}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    const Vector v = surface(*c, k.options);
    ASSERT_EQ(v.size(), k.length);
    double norm = 0.0;
    for (double x : v) {
      EXPECT_TRUE(std::isfinite(x));
      norm += x * x;
    }
    // A positive sum of squares shows that the vector is not all zeros.
    EXPECT_GT(norm, 0.0);
  }
}

TEST_F(Surface, DielectricScalesMoreauAndLeavesMoranAlone) {
  const auto c = methanol();
  const Vector moreau1 = surface(*c);
  const Vector moreau2 = surface(*c, "DielectricConstant=2");
  const Vector moran1 = surface(*c, "AutocorrModel=Moran");
  const Vector moran2 = surface(*c, "AutocorrModel=Moran;DielectricConstant=2");
  for (std::size_t k = 0; k < moreau1.size(); ++k) {
    // Every ESP value halves; a product of two values quarters.
    EXPECT_NEAR(moreau2[k], 0.25 * moreau1[k], 1e-9 * (1 + std::fabs(moreau1[k])));
    // The test expects the dielectric constant to make no difference under Moran, so a common
    // scale on the values must cancel in that model.
    EXPECT_NEAR(moran2[k], moran1[k], 1e-9 * (1 + std::fabs(moran1[k])));
  }
}

TEST_F(Surface, MinNumberOfPointsRaisesTheDensityOnce) {
  const auto c = methanol();
  // A TraceCapture collects the trace text written while it is alive. Density=1 alone must not
  // cause recalculation.
  plugin_test::TraceCapture none;
  (void)surface(*c, "Density=1");
  EXPECT_EQ(none.text().find("Recalculating surface points"), std::string::npos);
  plugin_test::TraceCapture trace;
  (void)surface(*c, "Density=1;MinNumberOfPoints=5000");
  // Asking for 5000 points at Density=1 must log a recalculation at higher density, and each
  // timing line below must appear.
  EXPECT_NE(trace.text().find("Recalculating surface points with higher density: "),
            std::string::npos);
  for (const char* step : {"spheres() needed ", "tesslate() needed ",
                           "calculation of potential needed ", "calculation the acvec needed "})
    EXPECT_NE(trace.text().find(step), std::string::npos) << step;
}

TEST_F(Surface, BadParametersAreRefusedWithTheirTexts) {
  const auto c = methanol();
  struct Case {
    const char* options;
    const char* message;   ///< exact what() of an InitializationFailedException, or a part
    bool wrong_parameter;  ///< a ControlParameterWrongException
  };
  // Out-of-range numbers must throw ControlParameterWrongException with a message containing the
  // given fragment. Unknown strings must throw InitializationFailedException whose text matches
  // exactly, including the leading space and the parameter name as the calculator writes it.
  const Case cases[] = {
      {"Density=0", "smaller than 0", true},
      {"Density=-2", "smaller than 0", true},
      {"NumberIntervals=0", "smaller than 1", true},
      {"NumberIntervals=-4", "smaller than 1", true},
      {"MinDist=5;MaxDist=5", "not greater than MinDist", true},
      {"MinDist=14", "not greater than MinDist", true},
      {"DielectricConstant=0", "smaller than 0", true},
      {"SurfaceModel=Connolly", " Control parameter 'SurfaceModel' out of range", false},
      {"SurfaceProperty=esp", " Control parameter 'SurfaceProperty' out of range", false},
      {"HydrophobicityModel=Crippen", " Control parameter 'HydrophobictiyModel' out of range",
       false},
      {"AutocorrModel=moran", " Control parameter 'AutocorrModel' out of range", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    try {
      (void)surface(*c, k.options);
      ADD_FAILURE() << "accepted";
    } catch (const Vorel::ControlParameterWrongException& e) {
      // The exception caught must match the category listed for the case.
      EXPECT_TRUE(k.wrong_parameter);
      EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
    } catch (const GalyxBase::InitializationFailedException& e) {
      EXPECT_FALSE(k.wrong_parameter);
      EXPECT_EQ(std::string(e.what()), k.message);
    }
    // Nothing of the failed run stays behind.
    EXPECT_EQ(Dravin::Implementation::currentCT, nullptr);
    EXPECT_TRUE(Dravin::Implementation::surfaceSpheres.empty());
  }
}

TEST_F(Surface, NotANumberCoordinateFailsTheSpheres) {
  auto c = methanol();
  // A NaN x coordinate on atom 2 must make the sphere step fail, not produce a vector.
  c->atom(2).setProperty(manager().getReadPropertyKey("A_XYZ"),
                         GalyxBase::DoubleVectorAny(Vector{std::nan(""), 0.0, 0.0}));
  try {
    (void)surface(*c);
    ADD_FAILURE() << "accepted";
  } catch (const Vorel::CalculationFailedException& e) {
    EXPECT_NE(std::string(e.what()).find("Error occurred while executing surface: Calculation of "
                                         "spheres"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(Surface, OneAtomAndMissingCoordinatesGiveAVectorNotACrash) {
  // A lone neon atom: every pair distance below MinDist but the self pairs.
  const auto neon = buildCompound({{10}}, {});
  // A single atom must give twelve zeros under every autocorrelation model.
  for (const char* model : {"Moreau", "Moran", "Geary"}) {
    const Vector v = surface(*neon, std::string("AutocorrModel=") + model);
    ASSERT_EQ(v.size(), 12u);
    for (double x : v) EXPECT_EQ(x, 0.0);
  }
  // Without A_XYZ all atoms sit at the origin: the spheres coincide.
  const auto flat = buildCompound({{6}, {8}}, {{0, 1, 2}});
  // The bond spec {0, 1, 2} makes a double bond between C and O. Even with both spheres at the
  // origin, every entry must be finite.
  const Vector v = surface(*flat);
  ASSERT_EQ(v.size(), 12u);
  for (double x : v) EXPECT_TRUE(std::isfinite(x));
}

TEST_F(Surface, LeavesTheCoreAsItFoundIt) {
  const auto c = methanol();
  // Setting the core's settings to unusual values beforehand shows that the calculator puts back
  // what it found rather than restoring defaults.
  Dravin::Implementation::surfaceSettings.density = 3.0;
  Dravin::Implementation::propertySettings.intervals = 5;
  (void)surface(*c);
  EXPECT_EQ(Dravin::Implementation::surfaceSettings.density, 3.0);
  EXPECT_EQ(Dravin::Implementation::propertySettings.intervals, 5);
  EXPECT_EQ(Dravin::Implementation::currentCT, nullptr);
  EXPECT_EQ(Dravin::Implementation::coords3D, nullptr);
  EXPECT_TRUE(Dravin::Implementation::surfaceSpheres.empty());
  EXPECT_TRUE(Dravin::Implementation::atomProperties.empty());
  // This resets the values set above so that later tests see the core's own settings.
  Dravin::Implementation::resetSurfaceState();
}

TEST_F(Surface, SameCompoundSameVector) {
  const auto a = methanol();
  const auto b = methanol();
  // Two identical compounds must give exactly equal vectors, so the result is deterministic.
  EXPECT_EQ(surface(*a, "SurfaceProperty=HBP"), surface(*b, "SurfaceProperty=HBP"));
}

/// Crystal ligands placed as host compounds, in a chosen atom order and
/// moved by a chosen rotation and shift.
class NumberingTest : public Surface {
 protected:
  struct Placement {
    // The defaults are the identity rotation and no shift, so Placement{} leaves the file
    // coordinates unchanged.
    double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double shift[3] = {0, 0, 0};
  };

  /// Record m with atom order[k] (0-based, file order) as atom k.
  static std::unique_ptr<Vorel::Compound> place(const dravin_test::SdfMolecule& m,
                                                const std::vector<int>& order,
                                                const Placement& where) {
    // new_of inverts order. For example, order {2, 0, 1} gives new_of[2] = 0, new_of[0] = 1 and
    // new_of[1] = 2. Bonds in the record are 1-based, hence the - 1 below, and b[2] is taken as
    // the bond order.
    std::vector<int> new_of(order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
      new_of[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
    std::vector<host_compound::AtomSpec> atoms;
    for (const int old : order)
      atoms.push_back(
          {m.elements[static_cast<std::size_t>(old)], m.charges[static_cast<std::size_t>(old)]});
    std::vector<host_compound::BondSpec> bonds;
    for (const auto& b : m.bonds)
      bonds.push_back({static_cast<unsigned>(new_of[static_cast<std::size_t>(b[0] - 1)]),
                       static_cast<unsigned>(new_of[static_cast<std::size_t>(b[1] - 1)]),
                       static_cast<unsigned>(b[2])});
    auto c = buildCompound(atoms, bonds);
    const Vorel::PropertyKey key = manager().getReadPropertyKey("A_XYZ");
    for (std::size_t k = 0; k < order.size(); ++k) {
      const auto& p = m.xyz[static_cast<std::size_t>(order[k])];
      // Each new position is rotation · p + shift, computed row by row.
      Vector moved(3);
      for (int i = 0; i < 3; ++i)
        moved[static_cast<std::size_t>(i)] = where.rotation[i][0] * p[0] +
                                             where.rotation[i][1] * p[1] +
                                             where.rotation[i][2] * p[2] + where.shift[i];
      c->atom(k).setProperty(key, GalyxBase::DoubleVectorAny(moved));
    }
    return c;
  }

  static std::unique_ptr<Vorel::Compound> place(const dravin_test::SdfMolecule& m,
                                                const std::vector<int>& order) {
    return place(m, order, Placement{});
  }

  /// Ligands with amide, purine, pyridine, trifluoromethyl, sulfonamide and
  /// hydroxamic acid groups: acceptors of every neighbour count, equivalent
  /// atoms (fluorines, ring CH, NH2 and CH3 hydrogens) to put in order.
  static std::vector<dravin_test::SdfMolecule> ligands() {
    // Records 2, 4, 10 and 11 are used when they exist and are valid. An empty result makes the
    // tests that use it skip.
    const std::vector<dravin_test::SdfMolecule> all = dravin_test::readCrystalMolecules();
    std::vector<dravin_test::SdfMolecule> out;
    for (const std::size_t k : {2u, 4u, 10u, 11u})
      if (k < all.size() && all[k].valid) out.push_back(all[k]);
    return out;
  }

  /// |a - b| / |a|.
  static double relativeChange(const Vector& a, const Vector& b) {
    // The change is measured as sqrt(Σ(a−b)² / Σa²), or the plain distance when a is all zeros.
    // For example, a = {3, 4} and b = {3, 0} give sqrt(16 / 25) = 0.8. Only the common length is
    // compared.
    double diff = 0.0;
    double size = 0.0;
    for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
      diff += (a[k] - b[k]) * (a[k] - b[k]);
      size += a[k] * a[k];
    }
    return size > 0.0 ? std::sqrt(diff / size) : std::sqrt(diff);
  }

  // These are the default ESP run, HYP, HBP, and HBP with the Richards surface and the Moran
  // model.
  static constexpr const char* kProperties[] = {
      "", "SurfaceProperty=HYP", "SurfaceProperty=HBP",
      "SurfaceProperty=HBP;SurfaceModel=Richards;AutocorrModel=Moran"};
};

TEST_F(NumberingTest, SurfaceAndHydrogenBondingDoNotDependOnAtomNumbering) {
  const auto molecules = ligands();
  if (molecules.empty()) GTEST_SKIP() << "the crystal development set is not available";
  for (const auto& m : molecules) {
    SCOPED_TRACE(m.title);
    const std::size_t n = m.elements.size();
    std::vector<int> identity(n);
    std::iota(identity.begin(), identity.end(), 0);
    std::vector<int> reversed(identity.rbegin(), identity.rend());
    // A shuffle of its own (std::shuffle differs between libraries).
    std::vector<int> shuffled = identity;
    std::mt19937 random(20240917u);
    // This is a Fisher–Yates pass: each position k - 1 from the end swaps with an index below k.
    // std::mt19937 with a fixed seed gives the same sequence on every standard library.
    for (std::size_t k = n; k > 1; --k) std::swap(shuffled[k - 1], shuffled[random() % k]);
    const auto original = place(m, identity);
    for (const char* options : kProperties) {
      SCOPED_TRACE(options);
      const Vector expected = surface(*original, options);
      // Both orders are compared with the original numbering under the same options.
      for (const auto& order : {reversed, shuffled}) {
        const auto renumbered = place(m, order);
        // The same points in the same order: only the order of the sums
        // over atoms differs.
        EXPECT_LT(relativeChange(expected, surface(*renumbered, options)), 1e-10);
      }
    }
  }
}

TEST_F(NumberingTest, SurfacePointsTurnWithTheMolecule) {
  const auto molecules = ligands();
  if (molecules.empty()) GTEST_SKIP() << "the crystal development set is not available";
  Placement half_turn;  // about the z axis
  // Negating x and y is a half turn about the z axis.
  half_turn.rotation[0][0] = half_turn.rotation[1][1] = -1.0;
  Placement turned;  // 40 degrees about (1, 2, 2) / 3, and moved
  {
    // This is Rodrigues' formula: R = cos(a)·I + (1 − cos(a))·u·uᵀ + sin(a)·[u]×, with a = 40° in
    // radians. u is already a unit vector, since (1 + 4 + 4) / 9 = 1.
    const double a = 40.0 * std::acos(-1.0) / 180.0;
    const double u[3] = {1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0};
    const double c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        turned.rotation[i][j] = (i == j ? c : 0.0) + (1.0 - c) * u[i] * u[j];
    // These six lines add sin(a) times the cross-product matrix of u to the off-diagonal entries.
    turned.rotation[0][1] -= s * u[2];
    turned.rotation[1][0] += s * u[2];
    turned.rotation[0][2] += s * u[1];
    turned.rotation[2][0] -= s * u[1];
    turned.rotation[1][2] -= s * u[0];
    turned.rotation[2][1] += s * u[0];
    turned.shift[0] = 12.5;
    turned.shift[1] = -7.25;
    turned.shift[2] = 30.0;
  }
  for (const auto& m : molecules) {
    SCOPED_TRACE(m.title);
    std::vector<int> identity(m.elements.size());
    std::iota(identity.begin(), identity.end(), 0);
    const auto original = place(m, identity);
    for (const char* options : kProperties) {
      SCOPED_TRACE(options);
      const Vector expected = surface(*original, options);
      for (const Placement& where : {half_turn, turned}) {
        // The bound here, 1e-6, is looser than the 1e-10 used for renumbering, since rotated
        // coordinates differ by rounding.
        const auto moved = place(m, identity, where);
        // The points move with the atoms up to rounding; a point this
        // close to the edge of a neighbour sphere would be a rare accident.
        EXPECT_LT(relativeChange(expected, surface(*moved, options)), 1e-6);
      }
    }
  }
}

}  // namespace
