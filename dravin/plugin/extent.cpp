// Extent calculators: bounding boxes of 3D coordinates and of 2D depictions.
#include "dravin/plugin/extent.h"

#include <cmath>
#include <exception>
#include <ostream>
#include <vector>

#include "galyxbase/any.h"
#include "galyxbase/exceptions.h"
#include "galyxbase/trace.h"
#include "vorel/element.h"
#include "vorel/exceptions.h"
#include "vorel/property_manager.h"

namespace Dravin {

namespace {

// Author and description shared by the info of both calculators.
constexpr const char* kAuthor = "mhalden";
constexpr const char* kDescription = "calculates the minimun and maximum extent of a compound";

using Vector = std::vector<double>;

/// A result property as the extent calculators register it.
Vorel::PropertyInfo result_info(const char* name, const char* description,
                                const GalyxBase::Any& defaultValue) {
  // Results are invalidated on a structural change of the compound.
  return Vorel::PropertyInfo(name, "", description, defaultValue,
                             Vorel::Invalidation::onStructuralChange, true);
}

/// The key held by a coordinates parameter; WrongTypeException naming the
/// held type otherwise.
Vorel::PropertyKey coordinates_parameter(const GalyxBase::Any& value) {
  if (!value.holds<Vorel::PropertyKey>()) {
    throw GalyxBase::WrongTypeException(value.typeName(), "PropertyKey");
  }
  return value.value<Vorel::PropertyKey>();
}

/// A control-parameter list with one coordinates key: the calculable key of
/// `property` (first registered calculator, no options).
class CoordinatesParameter : public Vorel::CPListCreator {
 public:
  // Both pointers are stored, not copied, so the strings must outlive the creator; init passes
  // string literals.
  CoordinatesParameter(const char* property, const char* description)
      : property_(property), description_(description) {}
  Vorel::ControlParameterList* create() const override {
    auto* list = new Vorel::ControlParameterList;
    // The key is looked up in the PropertyManager each time a list is created, and it becomes the
    // parameter's value.
    list->push_back(Vorel::ControlParameter(
        property_, description_,
        Vorel::PropertyKeyAny(
            Vorel::PropertyManager::instance().getCalculablePropertyKey(property_, "", ""))));
    return list;
  }

 private:
  const char* property_;
  const char* description_;
};

/// Reads `dimensions` coordinates of every atom, in host atom order, through
/// `key`. The first atom is read on its own first so that a calculable key
/// has the host compute the whole compound before the loop.
std::vector<double> read_coordinates(const Vorel::Compound& compound, const Vorel::PropertyKey& key,
                                     std::size_t dimensions) {
  compound.atom(0).getProperty(key);
  std::vector<double> coordinates;
  coordinates.reserve(compound.nAtom() * dimensions);
  for (auto atom = compound.beginAtom(); atom != compound.endAtom(); ++atom) {
    // value.at(c) throws std::out_of_range for an atom holding fewer than dimensions values;
    // calcForCompound catches this as a std::exception and reports a failed calculation. An atom
    // with extra values cannot shift the layout, because only the first dimensions values are
    // read.
    const Vector& value = atom->getProperty(key).value<Vector>();
    for (std::size_t c = 0; c < dimensions; ++c) coordinates.push_back(value.at(c));
  }
  return coordinates;
}

/// Per-axis minimum and maximum of coordinates stored `dimensions` per atom.
void bounding_box(const std::vector<double>& coordinates, std::size_t dimensions, Vector& low,
                  Vector& high) {
  // Both bounds start at the first atom's coordinates, so at least dimensions values are needed;
  // the calculators ensure this by handling empty compounds first. c = i % dimensions picks the
  // axis: with dimensions 2 and {1, 5, 3, 2}, low is {1, 2} and high is {3, 5}.
  low.assign(coordinates.begin(), coordinates.begin() + static_cast<std::ptrdiff_t>(dimensions));
  high = low;
  for (std::size_t i = dimensions; i < coordinates.size(); ++i) {
    const std::size_t c = i % dimensions;
    if (coordinates[i] < low[c]) low[c] = coordinates[i];
    if (coordinates[i] > high[c]) high[c] = coordinates[i];
  }
}

Vector midpoints(const Vector& low, const Vector& high) {
  Vector centre(low.size());
  // Centre of each axis: for low {1, 2} and high {3, 5} it is {2, 3.5}.
  for (std::size_t c = 0; c < low.size(); ++c) centre[c] = (low[c] + high[c]) * 0.5;
  return centre;
}

/// Mean 2D length of the bonds between non-hydrogen atoms; without such
/// bonds the mean over the others; without bonds 1.0.
double mean_bond_length(const Vorel::Compound& compound, const std::vector<double>& xy) {
  double heavy_sum = 0.0;
  double other_sum = 0.0;
  int heavy_count = 0;
  int other_count = 0;
  for (auto sys = compound.beginElecSys(); sys != compound.endElecSys(); ++sys) {
    // Only sigma systems count as bonds here; the compound's other electron systems are skipped.
    const auto* bond = dynamic_cast<const Vorel::SigmaSys*>(&*sys);
    if (bond == nullptr) continue;
    const Vorel::Atom& a = bond->firstAtom();
    const Vorel::Atom& b = bond->secondAtom();
    // xy is indexed by each atom's index(), two values per atom, as read_coordinates stores them
    // in host atom order.
    const double dx = xy[2 * a.index()] - xy[2 * b.index()];
    const double dy = xy[2 * a.index() + 1] - xy[2 * b.index() + 1];
    const double length = std::sqrt(dx * dx + dy * dy);
    // Any bond touching a hydrogen goes to the fallback mean. Heavy bonds of 1.5 and 1.5 plus a
    // C–H bond of 1.0 give 1.5; with only the C–H bond the result is 1.0.
    if (a.element() != Vorel::HYDROGEN && b.element() != Vorel::HYDROGEN) {
      heavy_sum += length;
      ++heavy_count;
    } else {
      other_sum += length;
      ++other_count;
    }
  }
  if (heavy_count > 0) return heavy_sum / heavy_count;
  if (other_count > 0) return other_sum / other_count;
  return 1.0;
}

// Traces the error's text under the calculator's name before the caller throws
// CalculationFailedException.
void trace_failure(const char* calculator, const std::exception& error) {
  GalyxBase::TraceStream::instance().setNextTraceConditions(GalyxBase::Trace::fail,
                                                            GalyxBase::TraceArea::All)
      << calculator << "::calcForCompound(): " << error.what() << std::endl;
}

}  // namespace

// ---------------------------------------------------------------------------
// CalcExtentXYZ

CalcExtentXYZ::CalcExtentXYZ(const Vorel::CalculatorInfo& info,
                             Vorel::ControlParameterList* parameters,
                             const std::map<std::string, Vorel::PropertyKey>& keys,
                             Vorel::CalculatorCreationPolicy policy)
    : Vorel::CompoundCalculator(info, parameters, keys, policy),
      minKey(getMyPropertyKey("M_XYZ_MIN")),
      maxKey(getMyPropertyKey("M_XYZ_MAX")),
      centerKey(getMyPropertyKey("M_XYZ_CENTER")),
      heightKey(getMyPropertyKey("M_XYZ_HEIGHT")),
      widthKey(getMyPropertyKey("M_XYZ_WIDTH")),
      depthKey(getMyPropertyKey("M_XYZ_DEPTH")),
      coordinatesKey(coordinates_parameter(getMyControlParameter("A_XYZ"))) {}

CalcExtentXYZ::~CalcExtentXYZ() = default;

// Builds the calculator's registration: its creator, its one coordinates parameter A_XYZ, and six
// result properties.
Vorel::CalculatorInfo* CalcExtentXYZ::init() {
  class MyCPListCreator : public CoordinatesParameter {
   public:
    MyCPListCreator() : CoordinatesParameter("A_XYZ", "3D coordinates to be used") {}
  };
  auto* info = new Vorel::CalculatorInfo(
      "CalcExtentXYZ", "1.0", new Vorel::CalculatorCreatorImpl<CalcExtentXYZ>, new MyCPListCreator);
  info->setAuthor(kAuthor);
  info->setDescription(kDescription);
  // Passed as each result property's default value: an empty vector for the vector results, 0.0
  // for the scalar ones.
  const GalyxBase::DoubleVectorAny no_vector{Vector{}};
  const GalyxBase::ScalarAny<double> no_value{0.0};
  info->addPropertyInfo(result_info("M_XYZ_MIN", "minimal X and Y value", no_vector));
  info->addPropertyInfo(result_info("M_XYZ_MAX", "minimal X and Y value", no_vector));
  info->addPropertyInfo(result_info("M_XYZ_CENTER", "center", no_vector));
  info->addPropertyInfo(result_info("M_XYZ_HEIGHT", "height", no_value));
  info->addPropertyInfo(result_info("M_XYZ_WIDTH", "width", no_value));
  info->addPropertyInfo(result_info("M_XYZ_DEPTH", "depth", no_value));
  return info;
}

void CalcExtentXYZ::calcForCompound(Vorel::Compound& compound) {
  using GalyxBase::DoubleVectorAny;
  using Scalar = GalyxBase::ScalarAny<double>;
  // An empty compound has no coordinates to read. It gets a unit cube centred on the origin, so
  // bounding_box never sees empty input.
  if (compound.nAtom() == 0) {
    compound.setProperty(minKey, DoubleVectorAny(Vector{-0.5, -0.5, -0.5}));
    compound.setProperty(maxKey, DoubleVectorAny(Vector{0.5, 0.5, 0.5}));
    compound.setProperty(centerKey, DoubleVectorAny(Vector{0.0, 0.0, 0.0}));
    compound.setProperty(heightKey, Scalar(1.0));
    compound.setProperty(widthKey, Scalar(1.0));
    compound.setProperty(depthKey, Scalar(1.0));
    return;
  }
  // Any std::exception from reading or from the box is traced and turned into
  // CalculationFailedException; other exceptions pass through unchanged.
  try {
    const std::vector<double> xyz = read_coordinates(compound, coordinatesKey, 3);
    Vector low;
    Vector high;
    bounding_box(xyz, 3, low, high);
    compound.setProperty(minKey, DoubleVectorAny(low));
    compound.setProperty(maxKey, DoubleVectorAny(high));
    compound.setProperty(centerKey, DoubleVectorAny(midpoints(low, high)));
    // Height is the Y extent, width X and depth Z: a box from {0, 0, 0} to {4, 2, 1} has width 4,
    // height 2 and depth 1.
    compound.setProperty(heightKey, Scalar(high[1] - low[1]));
    compound.setProperty(widthKey, Scalar(high[0] - low[0]));
    compound.setProperty(depthKey, Scalar(high[2] - low[2]));
  } catch (const std::exception& error) {
    trace_failure("CalcExtentXYZ", error);
    throw Vorel::CalculationFailedException(this, "");
  }
}

// ---------------------------------------------------------------------------
// CalcExtentXY

CalcExtentXY::CalcExtentXY(const Vorel::CalculatorInfo& info,
                           Vorel::ControlParameterList* parameters,
                           const std::map<std::string, Vorel::PropertyKey>& keys,
                           Vorel::CalculatorCreationPolicy policy)
    : Vorel::CompoundCalculator(info, parameters, keys, policy),
      minKey(getMyPropertyKey("M_XY_MIN")),
      maxKey(getMyPropertyKey("M_XY_MAX")),
      centerKey(getMyPropertyKey("M_XY_CENTER")),
      heightKey(getMyPropertyKey("M_XY_HEIGHT")),
      widthKey(getMyPropertyKey("M_XY_WIDTH")),
      normedWidthKey(getMyPropertyKey("M_XY_NORMED_WIDTH")),
      normedHeightKey(getMyPropertyKey("M_XY_NORMED_HEIGHT")),
      bondLengthKey(getMyPropertyKey("M_XY_BONDLENGTH")),
      coordinatesKey(coordinates_parameter(getMyControlParameter("A_XY"))) {}

CalcExtentXY::~CalcExtentXY() = default;

// Same registration as CalcExtentXYZ::init, here for A_XY, with eight results; the last three are
// relative to the mean bond length.
Vorel::CalculatorInfo* CalcExtentXY::init() {
  class MyCPListCreator : public CoordinatesParameter {
   public:
    MyCPListCreator() : CoordinatesParameter("A_XY", "2D coordinates to be used") {}
  };
  auto* info = new Vorel::CalculatorInfo(
      "CalcExtentXY", "1.0", new Vorel::CalculatorCreatorImpl<CalcExtentXY>, new MyCPListCreator);
  info->setAuthor(kAuthor);
  info->setDescription(kDescription);
  const GalyxBase::DoubleVectorAny no_vector{Vector{}};
  const GalyxBase::ScalarAny<double> no_value{0.0};
  info->addPropertyInfo(result_info("M_XY_MIN", "minimal X and Y value", no_vector));
  info->addPropertyInfo(result_info("M_XY_MAX", "minimal X and Y value", no_vector));
  info->addPropertyInfo(result_info("M_XY_CENTER", "center", no_vector));
  info->addPropertyInfo(result_info("M_XY_HEIGHT", "height", no_value));
  info->addPropertyInfo(result_info("M_XY_WIDTH", "width", no_value));
  info->addPropertyInfo(result_info("M_XY_NORMED_WIDTH", "normed width", no_value));
  info->addPropertyInfo(result_info("M_XY_NORMED_HEIGHT", "normed height", no_value));
  info->addPropertyInfo(result_info("M_XY_BONDLENGTH", "default bond lenght", no_value));
  return info;
}

void CalcExtentXY::calcForCompound(Vorel::Compound& compound) {
  using GalyxBase::DoubleVectorAny;
  using Scalar = GalyxBase::ScalarAny<double>;
  // An empty compound gets a unit square around the origin and bond length 1.0, so the normed
  // sizes equal the plain ones.
  if (compound.nAtom() == 0) {
    compound.setProperty(minKey, DoubleVectorAny(Vector{-0.5, -0.5}));
    compound.setProperty(maxKey, DoubleVectorAny(Vector{0.5, 0.5}));
    compound.setProperty(centerKey, DoubleVectorAny(Vector{0.0, 0.0}));
    compound.setProperty(heightKey, Scalar(1.0));
    compound.setProperty(widthKey, Scalar(1.0));
    compound.setProperty(normedWidthKey, Scalar(1.0));
    compound.setProperty(normedHeightKey, Scalar(1.0));
    compound.setProperty(bondLengthKey, Scalar(1.0));
    return;
  }
  // As in CalcExtentXYZ, any std::exception is traced and rethrown as CalculationFailedException.
  try {
    const std::vector<double> xy = read_coordinates(compound, coordinatesKey, 2);
    Vector low;
    Vector high;
    bounding_box(xy, 2, low, high);
    // The mean bond length comes from the same xy values as the box.
    const double bond_length = mean_bond_length(compound, xy);
    const double width = high[0] - low[0];
    const double height = high[1] - low[1];
    compound.setProperty(minKey, DoubleVectorAny(low));
    compound.setProperty(maxKey, DoubleVectorAny(high));
    compound.setProperty(centerKey, DoubleVectorAny(midpoints(low, high)));
    compound.setProperty(heightKey, Scalar(height));
    compound.setProperty(widthKey, Scalar(width));
    // Sizes are measured in bond lengths: width 6.0 with a mean bond length of 1.5 gives a normed
    // width of 4.0.
    compound.setProperty(normedWidthKey, Scalar(width / bond_length));
    compound.setProperty(normedHeightKey, Scalar(height / bond_length));
    compound.setProperty(bondLengthKey, Scalar(bond_length));
  } catch (const std::exception& error) {
    trace_failure("CalcExtentXY", error);
    throw Vorel::CalculationFailedException(this, "");
  }
}

}  // namespace Dravin
