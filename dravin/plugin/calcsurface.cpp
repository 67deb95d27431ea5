// CalcSurface: compound -> connection table with the compound's 3D
// coordinates -> valence check and preparation -> spheres, triangles and
// points -> ESP, HYP or HBP on the points -> autocorrelation vector.
#include "dravin/plugin/calcsurface.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <ostream>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/convert.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/valence.h"
#include "dravin/surface/surface.h"
#include "galyxbase/any.h"
#include "galyxbase/exceptions.h"
#include "galyxbase/literature.h"
#include "galyxbase/timer.h"
#include "galyxbase/trace.h"
#include "vorel/exceptions.h"
#include "vorel/property_manager.h"

namespace Dravin {

namespace {

constexpr const char* kAuthor = "Markus Wagener, Jens Sadowski, Johann Gasteiger";
constexpr const char* kDescription =
    "Calculation of molecular surface"
    " This calculator is a wrapper for the PLENUM programm V1.1";
// Prefix of every CalculationFailedException message that names a failed surface step, e.g. "Error
// occurred while executing surface: Calculation of spheres".
constexpr const char* kSurfaceFailure = "Error occurred while executing surface: ";

/// Host atom index of each CT atom (fragment by fragment, group order), as
/// convertCompound numbers the CT.
std::vector<const Vorel::Atom*> host_atoms(const Vorel::Compound& compound) {
  // Walks the fragments in the same fragment-then-group order that convertCompound numbers the CT.
  // Entry i of the result is therefore the host atom of CT atom i, and the coordinates and
  // per-atom properties below are read through this list.
  std::vector<const Vorel::Atom*> atoms;
  atoms.reserve(compound.nAtom());
  for (const Vorel::Group& fragment : compound.getGroups(fragmentsKey())) {
    for (auto atom = fragment.beginAtom(); atom != fragment.endAtom(); ++atom)
      atoms.push_back(&*atom);
  }
  return atoms;
}

/// A_XYZ as the compound holds it (never computed).
const Vorel::PropertySearchKey& coordinates_key() {
  // The key is looked up on the first call only and then reused. A function-local static is
  // initialised once, even with concurrent first calls.
  static const Vorel::PropertySearchKey key =
      Vorel::PropertyManager::instance().getPropertySearchKey("A_XYZ");
  return key;
}

/// One verbose trace line in the calculators' area with the timer reading.
void trace(const char* text, const GalyxBase::Timer& timer) {
  // The trace level and area apply to the line streamed next. The timer's reading follows the
  // text, so each line reports the time since the timer was started.
  GalyxBase::TraceStream::instance().setNextTraceConditions(GalyxBase::Trace::verbose,
                                                            GalyxBase::TraceArea::Calculators)
      << text << timer << std::endl;
}

/// Index of `text` in `names`, or throws InitializationFailedException
/// " Control parameter '<shown>' out of range".
int choose(const std::string& text, std::initializer_list<const char*> names, const char* shown) {
  // Returns the position in `names`, so the list order defines the code. For example, SurfaceModel
  // maps "Richards" to 0 and "Conolly" to 1. The comparison is exact and case-sensitive, so "esp"
  // throws.
  int index = 0;
  for (const char* name : names) {
    if (text == name) return index;
    ++index;
  }
  throw GalyxBase::InitializationFailedException(std::string(" Control parameter '") + shown +
                                                 "' out of range");
}

/// Saves the core state the calculation changes and gives it back on every
/// path: the current CT (the new CT and everything built for it are
/// released) and the surface and property settings.
class SurfaceSession {
 public:
  // Copies the current CT pointer and both settings structs before the calculation overwrites
  // them. The destructor writes these copies back.
  SurfaceSession()
      : savedCT_(Implementation::currentCT),
        surface_(Implementation::surfaceSettings),
        properties_(Implementation::propertySettings) {}
  // The session's CT is made current before cleanupCT, so the release also clears currentCT. The
  // surface molecule is freed next, and then the saved CT and settings are restored. The caller's
  // state returns even when a step throws midway.
  ~SurfaceSession() {
    using namespace Implementation;
    // ct_ stays null when convertCompound threw, since it releases its own CT. Only the surface
    // data and the saved state are handled then.
    if (ct_ != nullptr) {
      currentCT = ct_;
      cleanupCT(ct_);
    }
    release_surface_molecule();
    currentCT = savedCT_;
    surfaceSettings = surface_;
    propertySettings = properties_;
  }
  // Copies are deleted so that exactly one destructor releases the CT and restores the state.
  SurfaceSession(const SurfaceSession&) = delete;
  SurfaceSession& operator=(const SurfaceSession&) = delete;
  /// Makes `ct` current and owned by the session.
  void install(Implementation::_CT* ct) {
    // From here the session owns `ct` and releases it in its destructor.
    ct_ = ct;
    Implementation::currentCT = ct;
  }

 private:
  Implementation::_CT* savedCT_;
  Implementation::_CT* ct_ = nullptr;
  Implementation::SurfaceSettings surface_;
  Implementation::PropertySettings properties_;
};

/// A per-atom double property of the compound's atoms in CT order.
std::vector<double> atom_values(const Vorel::Compound& compound,
                                const std::vector<const Vorel::Atom*>& atoms,
                                const Vorel::PropertyKey& key) {
  (void)compound;
  // Values follow the order of `atoms`, i.e. CT order. With chargeKey or logpKey, these are the
  // calculable keys taken in the constructor.
  std::vector<double> values;
  values.reserve(atoms.size());
  for (const Vorel::Atom* atom : atoms) values.push_back(atom->getProperty(key).toDouble());
  return values;
}

}  // namespace

// Only MinNumberOfPoints is read here, once per calculator. Every other control parameter is read
// and checked anew in each calcForCompound.
CalcSurface::CalcSurface(const Vorel::CalculatorInfo& info, Vorel::ControlParameterList* parameters,
                         const std::map<std::string, Vorel::PropertyKey>& keys,
                         Vorel::CalculatorCreationPolicy policy)
    : Vorel::CompoundCalculator(info, parameters, keys, policy),
      surfaceKey(getMyPropertyKey("M_AC_SURFACE")),
      chargeKey(Vorel::PropertyManager::instance().getCalculablePropertyKey("A_QTOT", "", "")),
      logpKey(Vorel::PropertyManager::instance().getCalculablePropertyKey("A_XLOGP", "", "")),
      minNumberOfPoints(getMyControlParameter("MinNumberOfPoints").toInt()) {}

CalcSurface::~CalcSurface() = default;

Vorel::CalculatorInfo* CalcSurface::init() {
  // These defaults all pass calcForCompound's checks. MinDist 1.0 is below MaxDist 13.0, and
  // NumberIntervals 12 yields a 12-element M_AC_SURFACE.
  class MyCPListCreator : public Vorel::CPListCreator {
   public:
    Vorel::ControlParameterList* create() const override {
      using GalyxBase::ScalarAny;
      auto* list = new Vorel::ControlParameterList;
      list->push_back(Vorel::ControlParameter(
          "MinNumberOfPoints", "Minimum number of surface points", ScalarAny<int>(0)));
      list->push_back(Vorel::ControlParameter("NumberIntervals", "Number of 3D distance intervals",
                                              ScalarAny<int>(12)));
      list->push_back(
          Vorel::ControlParameter("MinDist", "Minimum 3D distance", ScalarAny<double>(1.0)));
      list->push_back(
          Vorel::ControlParameter("MaxDist", "Maximum 3D distance", ScalarAny<double>(13.0)));
      list->push_back(Vorel::ControlParameter(
          "AutocorrModel", "Autocorrelation model (Moreau [default], Moran, Geary)",
          ScalarAny<std::string>("Moreau")));
      list->push_back(Vorel::ControlParameter("SurfaceModel",
                                              "Molecular surface model (Conolly, Richards)",
                                              ScalarAny<std::string>("Conolly")));
      list->push_back(Vorel::ControlParameter("DielectricConstant",
                                              "Dielectric constant for calculation of ESP",
                                              ScalarAny<double>(1.0)));
      list->push_back(Vorel::ControlParameter(
          "HydrophobicityModel",
          "Hydrophobicity potential (HYP, AlogP required) according to model <arg> (Heiden "
          "[default], Audry)",
          ScalarAny<std::string>("Heiden")));
      list->push_back(Vorel::ControlParameter(
          "SurfaceProperty", "Calculate surface property <arg> (ESP [default], HYP, HBP)",
          ScalarAny<std::string>("ESP")));
      list->push_back(
          Vorel::ControlParameter("Density", "Point density on surface", ScalarAny<double>(10.0)));
      return list;
    }
  };
  auto* info = new Vorel::CalculatorInfo(
      "CalcSurface", "1.1", new Vorel::CalculatorCreatorImpl<CalcSurface>, new MyCPListCreator);
  info->setAuthor(kAuthor);
  info->setDescription(kDescription);
  using GalyxBase::Author;
  info->addLiterature(GalyxBase::Literature(
      {Author("Wagener", "Markus"), Author("Sadowski", "Jens"), Author("Gasteiger", "Johann")},
      "Autocorrelation of molecular surface properties for modeling corticosteroid binding "
      "globulin and cytosolic Ah receptor activity by neural networks",
      "Chem. Reviews", 117, 1995, 7769, 7775));
  // The default is an empty vector. A structural change invalidates a stored value, so it is
  // recomputed.
  info->addPropertyInfo(Vorel::PropertyInfo(
      "M_AC_SURFACE", "", "Autocorrelation coefficients of surface property points",
      GalyxBase::DoubleVectorAny(std::vector<double>{}), Vorel::Invalidation::onStructuralChange,
      true));
  return info;
}

void CalcSurface::calcForCompound(Vorel::Compound& compound) {
  using namespace Implementation;
  // Declared first, so its destructor runs after every later step, on return or on any throw
  // below.
  SurfaceSession session;

  // 1. The connection table with the compound's coordinates.
  const std::vector<const Vorel::Atom*> atoms = host_atoms(compound);
  // The CT is handed to the session right after conversion. A later parameter check that throws
  // still releases it.
  session.install(convertCompound(compound, true));
  const int n = currentCT->nAtoms;
  // Calloc zero-fills, so an atom without a usable A_XYZ, or with fewer than three values, keeps 0
  // in each missing component. The loop also stops at the shorter of the CT and the host list.
  coords3D = static_cast<double*>(Calloc(static_cast<std::size_t>(3 * n + 3), sizeof(double)));
  for (int i = 0; i < n && static_cast<std::size_t>(i) < atoms.size(); ++i) {
    const GalyxBase::Any* xyz =
        atoms[static_cast<std::size_t>(i)]->searchProperty(coordinates_key());
    if (xyz == nullptr || !xyz->holds<std::vector<double>>()) continue;
    const std::vector<double>& v = xyz->value<std::vector<double>>();
    for (std::size_t k = 0; k < 3 && k < v.size(); ++k)
      coords3D[3 * i + static_cast<int>(k)] = v[k];
  }

  // 2. Settings: the fixed ones, then the control parameters.
  surfaceSettings = SurfaceSettings{};
  propertySettings = PropertySettings{};
  const double density = getMyControlParameter("Density").toDouble();
  // Written as !(density > 0.0) so that NaN, which compares false, is rejected too. Zero is
  // rejected as well.
  if (!(density > 0.0) || !std::isfinite(density))
    throw Vorel::ControlParameterWrongException("Density", getMyControlParameter("Density"),
                                                "smaller than 0");
  const int intervals = getMyControlParameter("NumberIntervals").toInt();
  if (intervals < 1)
    throw Vorel::ControlParameterWrongException(
        "NumberIntervals", getMyControlParameter("NumberIntervals"), "smaller than 1");
  const double min_dist = getMyControlParameter("MinDist").toDouble();
  const double max_dist = getMyControlParameter("MaxDist").toDouble();
  if (!std::isfinite(min_dist))
    throw Vorel::ControlParameterWrongException("MinDist", getMyControlParameter("MinDist"),
                                                "not a number");
  // MaxDist must be strictly greater. For example, MinDist 1.0 with MaxDist 1.0 throws, and so
  // does a NaN MaxDist.
  if (!(max_dist > min_dist) || !std::isfinite(max_dist))
    throw Vorel::ControlParameterWrongException("MaxDist", getMyControlParameter("MaxDist"),
                                                "not greater than MinDist");
  const double dielectric = getMyControlParameter("DielectricConstant").toDouble();
  if (!(dielectric > 0.0) || !std::isfinite(dielectric))
    throw Vorel::ControlParameterWrongException(
        "DielectricConstant", getMyControlParameter("DielectricConstant"), "smaller than 0");
  // Stored in the member, so the branch in step 6 reads it: 0 is ESP, 1 is HYP, 2 is HBP.
  surfaceProperty = choose(getMyControlParameter("SurfaceProperty").toString(),
                           {"ESP", "HYP", "HBP"}, "SurfaceProperty");
  const int surface_model = choose(getMyControlParameter("SurfaceModel").toString(),
                                   {"Richards", "Conolly"}, "SurfaceModel");
  // The +1 stores Heiden as 1 and Audry as 2, unlike the zero-based codes of the other choices.
  const int hydrophobicity_model = choose(getMyControlParameter("HydrophobicityModel").toString(),
                                          {"Heiden", "Audry"}, "HydrophobictiyModel") +
                                   1;
  autocorrModel = choose(getMyControlParameter("AutocorrModel").toString(),
                         {"Moreau", "Moran", "Geary"}, "AutocorrModel");
  propertySettings.dielectric = dielectric;
  propertySettings.minDist = min_dist;
  propertySettings.maxDist = max_dist;
  propertySettings.intervals = intervals;
  propertySettings.hydrophobicityModel = hydrophobicity_model;
  propertySettings.autocorrModel = autocorrModel;
  surfaceSettings.density = density;
  surfaceSettings.model = surface_model;
  // Started after all parameter checks, so the traced times cover only the core steps.
  GalyxBase::Timer timer;
  timer.start();

  // 3. Valence check and correction.
  if (correct(1) == 0)
    throw Vorel::CalculationFailedException(this,
                                            "Internal error. (Initialization of libdravin failed)");

  // 4. Rings, geometry types, Hückel bond orders and planarity, then spheres.
  buildBondList();
  perceiveRings(1);
  prepare_geometry_until(PrepStage::kPlanarity);
  if (spheres() == 0)
    throw Vorel::CalculationFailedException(
        this, std::string(kSurfaceFailure) + "Calculation of spheres");
  trace("spheres() needed ", timer);
  tesslate();
  trace("tesslate() needed ", timer);

  // 5. Points, once more with a higher density when too few.
  int count = points();
  // A count of 0 is never retried, which also avoids a division by zero. Example: minimum 500,
  // count 400, density 10 gives 10 × 1.25 × 1.05 = 13.125. The second count stands even if still
  // below the minimum. The configured density is put back afterwards, and the default minimum 0
  // never triggers a retry.
  if (count > 0 && count < minNumberOfPoints) {
    trace("Recalculating surface points with higher density: ", timer);
    const double d = surfaceSettings.density;
    surfaceSettings.density = d * (static_cast<double>(minNumberOfPoints) / count) * 1.05;
    count = points();
    surfaceSettings.density = d;
  }
  // The upper bound is checked after any retry, so a denser second pass can also fail here.
  if (count > kMaxSurfacePoints)
    throw Vorel::CalculationFailedException(this, std::string(kSurfaceFailure) + "More than " +
                                                      std::to_string(kMaxSurfacePoints) +
                                                      " surface points");

  // 6. The property on the points.
  if (surfaceProperty == 0) {
    // ESP uses each atom's A_QTOT in CT order, HYP uses A_XLOGP, and HBP reads no atom property.
    // Only elstat reports a status here.
    addAtomProperty(kChargeProperty, atom_values(compound, atoms, chargeKey));
    if (elstat() == 0)
      throw Vorel::CalculationFailedException(
          this, std::string(kSurfaceFailure) + "Calculation of electrostatic potential");
  } else if (surfaceProperty == 1) {
    addAtomProperty(kHydrophobicityProperty, atom_values(compound, atoms, logpKey));
    hydrophobicity();
  } else {
    hbonding();
  }
  trace("calculation of potential needed ", timer);

  // 7. The autocorrelation vector.
  std::vector<double> vector(static_cast<std::size_t>(intervals), 0.0);
  if (acvec(min_dist, max_dist, intervals, vector.data(), autocorrModel) == 0)
    throw Vorel::CalculationFailedException(
        this, std::string(kSurfaceFailure) + "Calculation of autocorrelation");
  trace("calculation the acvec needed ", timer);
  // capturedSurfacePoints is set only while a Capture in dravinSurfacePoints is alive. Points are
  // appended sphere by sphere with their property value, and only after acvec succeeded.
  if (capturedSurfacePoints != nullptr) {
    for (const SurfaceSphere& s : surfaceSpheres) {
      for (const SurfacePoint& p : s.points)
        capturedSurfacePoints->push_back({p.position.x, p.position.y, p.position.z, p.value});
    }
  }
  // The property is set only when every step succeeded, so a failed run leaves M_AC_SURFACE
  // untouched.
  compound.setProperty(surfaceKey, GalyxBase::DoubleVectorAny(std::move(vector)));
}

}  // namespace Dravin

extern "C" void dravinSurfacePoints(Vorel::Compound& compound, const std::string& options,
                                    Dravin::SurfacePointsResult& result) {
  // Cleared first, so no field of a previous call survives in `result`.
  result = Dravin::SurfacePointsResult{};
  // Points the global capture at `result.points` while the property is read. The destructor resets
  // it even when the read throws, so later ordinary calculations capture nothing.
  struct Capture {
    explicit Capture(std::vector<std::array<double, 4>>& points) {
      Dravin::capturedSurfacePoints = &points;
    }
    ~Capture() { Dravin::capturedSurfacePoints = nullptr; }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
  };
  try {
    Vorel::PropertyManager& manager = Vorel::PropertyManager::instance();
    // The calculator name and the options text select CalcSurface with these control parameters.
    const Vorel::PropertyKey key =
        manager.getCalculablePropertyKey("M_AC_SURFACE", "CalcSurface", options);
    // A value on the compound would be returned without a calculation.
    compound.removeProperty(manager.getReadPropertyKey("M_AC_SURFACE"));
    Capture capture(result.points);
    // Reading through the calculable key runs the calculation, which appends the points through
    // the captured pointer before the vector is copied out.
    result.vector = compound.getProperty(key).value<std::vector<double>>();
    result.ok = true;
  } catch (const std::exception& e) {
    result.ok = false;
    result.points.clear();
    result.reason = e.what();
    if (result.reason.empty()) result.reason = "surface calculation failed";
  } catch (...) {
    result.ok = false;
    result.points.clear();
    result.reason = "surface calculation failed";
  }
}
