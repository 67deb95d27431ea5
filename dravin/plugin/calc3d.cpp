// CalcDravin3d: compound -> connection table -> valence check -> 3D driver ->
// rounded A_XYZ on every host atom; buildConformations for several.
#include "dravin/plugin/calc3d.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/convert.h"
#include "dravin/plugin/plugin.h"
#include "dravin/prep/limits.h"
#include "dravin/prep/valence.h"
#include "galyxbase/any.h"
#include "galyxbase/literature.h"
#include "galyxbase/text.h"
#include "vorel/exceptions.h"

namespace Dravin {

namespace {

constexpr const char* kAuthor = "libdravin developers; coordinate generator by the DRAVIN authors";
constexpr const char* kDescription =
    "Calculation of 3D coordinates."
    " This calculator is a wrapper for the DRAVIN programm V3.2";
// Fallback reason, also used by buildConformations and dravinBuildConformations when no error line
// was captured.
constexpr const char* kFailure = "Could not generate 3D coordinates";

/// Whether the capture of buildConformations takes a core message: every one
/// when the request collects them, else only error lines (a format starting
/// with "ERROR ", blanks before it allowed), so that nothing else is
/// formatted.
bool capture_keeps(const char* format) {
  // Outside a ConformerSession nothing is captured, so capture_sink formats nothing.
  if (capturedCoreMessages == nullptr) return false;
  if (collectAllCoreMessages) return true;
  const char* text = format;
  while (*text == ' ' || *text == '\n') ++text;
  // The comparison covers six characters, including the space, so "ERROR:" is not taken.
  return std::strncmp(text, "ERROR ", 6) == 0;
}

/// Appends a core message that capture_keeps takes to the capture.
int capture_sink(const char* format, std::va_list args) {
  if (!capture_keeps(format)) return 0;
  // Fast path: most messages fit in this stack buffer. args is formatted through a copy so it
  // stays usable for a second pass.
  char buffer[512];
  std::va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  // A negative result (formatting failure) or empty output is dropped.
  if (size <= 0) return 0;
  // vsnprintf returns the full length needed without the terminator. So 511 characters fit in 512
  // bytes, while 512 or more go to the heap path.
  if (static_cast<std::size_t>(size) < sizeof buffer) {
    capturedCoreMessages->append(buffer, static_cast<std::size_t>(size));
    return 0;
  }
  // One extra byte holds the terminator. The original args is consumed here for the first and only
  // time.
  std::vector<char> text(static_cast<std::size_t>(size) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  capturedCoreMessages->append(text.data(), static_cast<std::size_t>(size));
  return 0;
}

/// The last "ERROR " line of `messages` without the severity word.
std::string last_error(const std::string& messages) {
  // Later matches overwrite earlier ones, so the last error line wins. Text without any error line
  // yields an empty string.
  std::string found;
  std::size_t start = 0;
  while (start < messages.size()) {
    std::size_t end = messages.find('\n', start);
    if (end == std::string::npos) end = messages.size();
    // A fragment prefix ("   fragment 2: ") may precede the line on the same row.
    const std::size_t error = messages.find("ERROR ", start);
    if (error != std::string::npos && error < end)
      found = messages.substr(error + 6, end - error - 6);
    // This steps past the newline. When the last line has none, end equals the size and the loop
    // ends.
    start = end + 1;
  }
  return found;
}

/// False (with an error message) for a compound of more atoms than the
/// preparation takes; checked before the conversion prepares it.
bool within_preparation_limit(const Vorel::Compound& compound) {
  // The limit is inclusive: exactly kMaxPreparedAtoms atoms pass.
  if (compound.nAtom() <= static_cast<std::size_t>(Implementation::kMaxPreparedAtoms)) return true;
  // Inside a ConformerSession this is captured as an error line, and last_error then turns it into
  // the result's reason.
  Implementation::message("ERROR gen3d(): Too many atoms %lu (max. %d)\n",
                          static_cast<unsigned long>(compound.nAtom()),
                          Implementation::kMaxPreparedAtoms);
  return false;
}

/// Host atom index of each CT atom (fragment by fragment, group order).
std::vector<unsigned> host_order(const Vorel::Compound& compound) {
  // order[i] is the host index of CT atom i, on the premise that the conversion lists atoms in
  // this same fragment-then-group order.
  std::vector<unsigned> order;
  order.reserve(compound.nAtom());
  for (const Vorel::Group& fragment : compound.getGroups(fragmentsKey())) {
    for (auto atom = fragment.beginAtom(); atom != fragment.endAtom(); ++atom) {
      order.push_back(atom->index());
    }
  }
  return order;
}

/// Restores the generator settings and the message sink when it goes.
class ConformerSession {
 public:
  ConformerSession(std::string& messages, bool all)
      : multi_(Implementation::multiConf), max_(Implementation::maxConfs) {
    // The previous settings are saved in the initialiser list, before anything changes them.
    capturedCoreMessages = &messages;
    collectAllCoreMessages = all ? 1 : 0;
    // The filter is read before setMessageSink replaces it. The sink it returns is the previous
    // one, kept for restoring.
    filter_ = Implementation::messageFilter;
    sink_ = Implementation::setMessageSink(&capture_sink, &capture_keeps);
  }
  // Runs on every exit, exceptions included. The old sink is reinstated before the capture pointer
  // is cleared.
  ~ConformerSession() {
    Implementation::setMessageSink(sink_, filter_);
    capturedCoreMessages = nullptr;
    collectAllCoreMessages = 0;
    Implementation::multiConf = multi_;
    Implementation::maxConfs = max_;
  }
  // Copies are forbidden so the restore happens exactly once.
  ConformerSession(const ConformerSession&) = delete;
  ConformerSession& operator=(const ConformerSession&) = delete;

 private:
  int multi_;
  int max_;
  Implementation::MessageSink sink_;
  Implementation::MessageFilter filter_;
};

}  // namespace

// Same pattern as the 2D constructor, for the A_XYZ key.
CalcDravin3d::CalcDravin3d(const Vorel::CalculatorInfo& info,
                           Vorel::ControlParameterList* parameters,
                           const std::map<std::string, Vorel::PropertyKey>& keys,
                           Vorel::CalculatorCreationPolicy policy)
    : Vorel::CompoundCalculator(info, parameters, keys, policy),
      coordinatesKey(getMyPropertyKey("A_XYZ")),
      precision(getMyControlParameter("Precision").toInt()) {}

CalcDravin3d::~CalcDravin3d() = default;

Vorel::CalculatorInfo* CalcDravin3d::init() {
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
  auto* info = new Vorel::CalculatorInfo(
      "CalcDravin3d", "3.2", new Vorel::CalculatorCreatorImpl<CalcDravin3d>, new MyCPListCreator);
  info->setAuthor(kAuthor);
  info->setDescription(kDescription);
  using GalyxBase::Author;
  info->addLiterature(GalyxBase::Literature(
      {Author("Gasteiger", "Johann"), Author("Rudolph", "Christine"), Author("Sadowski", "Jens")},
      "Automatic generation of 3D-atomic coordinates for organic molecules",
      "Tetrahedron Comput. Methodol.", 3, 1990, 537, 547));
  info->addLiterature(GalyxBase::Literature(
      {Author("Sadowski", "Jens"), Author("Gasteiger", "Johann"), Author("Klebe", "Gerhard")},
      "Comparison of automatic three-dimensional model builders using 639 X-ray structures",
      "J. Chem. Inf. Comput. Sci.", 34, 1994, 1000, 1008));
  // The default holds three doubles, one per axis.
  info->addPropertyInfo(Vorel::PropertyInfo("A_XYZ", "", "3D cartesian coordinates",
                                            GalyxBase::DoubleVectorAny({0.0, 0.0, 0.0}),
                                            Vorel::Invalidation::onStructuralChange, true));
  return info;
}

void CalcDravin3d::calcForCompound(Vorel::Compound& compound) {
  using namespace Implementation;
  // The size check comes before the conversion. The error line is written by
  // within_preparation_limit.
  if (!within_preparation_limit(compound)) throw Vorel::CalculationFailedException(this, kFailure);
  currentCT = convertCompound(compound, true);
  // Same release pattern as the 2D calculator: the failure throw below is caught, the table is
  // released, and the exception is rethrown.
  try {
    if (correct(1) != 0 && gen3d() != 0 && coords3D != nullptr) {
      setCoordinates3D(compound, coords3D);
      cleanupCT(currentCT);
      return;
    }
    throw Vorel::CalculationFailedException(this, kFailure);
  } catch (...) {
    cleanupCT(currentCT);
    throw;
  }
}

void CalcDravin3d::setCoordinates3D(Vorel::Compound& compound, double* xyz) {
  // The 3 is the number of values per atom.
  storeRoundedCoordinates(compound, coordinatesKey, xyz, 3, precision);
}

ConformerResult buildConformations(const Vorel::Compound& compound,
                                   const ConformerRequest& request) {
  using namespace Implementation;
  ConformerResult result;
  const std::vector<unsigned> order = host_order(compound);
  // The session starts before any global setting changes, so its destructor restores them on every
  // return, the early one included.
  ConformerSession session(result.messages, request.collectMessages);
  // A maxConformations of 1 or less, zero and negatives included, gives single-conformation mode
  // with maxConfs set to 1.
  const bool several = request.maxConformations > 1;
  multiConf = several ? 1 : 0;
  maxConfs = several ? request.maxConformations : 1;
  // Checked after the session starts so the error line is captured. Error lines are kept even when
  // collectMessages is off.
  if (!within_preparation_limit(compound)) {
    result.reason = last_error(result.messages);
    if (result.reason.empty()) result.reason = Dravin::kFailure;
    return result;
  }
  // Several conformations include the inverted ring nitrogens (an N-methyl
  // axial as well as equatorial); the setting goes back for the next call.
  const int saved_flap = flapNitrogens;
  // In single mode the current flapNitrogens value is left untouched.
  flapNitrogens = several ? 1 : saved_flap;
  // Declared after the session, so the flap setting is restored first, then the session's
  // settings, on every exit path.
  struct FlapRestore {
    int value;
    ~FlapRestore() { Implementation::flapNitrogens = value; }
  } flap_restore{saved_flap};

  currentCT = convertCompound(compound, true);
  try {
    const int n = currentCT->nAtoms;
    // Each conformation holds 3 × host atom count values, starting at zero. CT atom i is written
    // to host slot order[i]: for example, order[1] = 4 fills entries 12 to 14. Host atoms that no
    // CT atom reaches stay at zero.
    auto take = [&](const double* xyz, double energy) {
      Conformation c;
      c.relativeEnergy = energy;
      c.xyz.assign(3 * compound.nAtom(), 0.0);
      for (int i = 0; i < n && static_cast<std::size_t>(i) < order.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
          c.xyz[3 * order[static_cast<std::size_t>(i)] + k] =
              GalyxBase::round(xyz[3 * i + k], request.precision);
        }
      }
      result.conformations.push_back(std::move(c));
    };
    // If either step fails, nothing is taken, so ok ends up false below.
    if (correct(1) != 0 && gen3d() != 0) {
      // With a conformation store, each entry is taken with its energy. Otherwise the single
      // coords3D result is taken with energy 0.
      if (nConfs > 0) {
        for (int k = 0; k < nConfs; ++k)
          take(confCoords[static_cast<std::size_t>(k)], confEnergies[static_cast<std::size_t>(k)]);
      } else if (coords3D != nullptr) {
        take(coords3D, 0.0);
      }
    }
    // The conformation store belongs to this molecule only.
    releaseConformationStore();
    cleanupCT(currentCT);
  } catch (...) {
    releaseConformationStore();
    cleanupCT(currentCT);
    throw;
  }
  // Success means at least one conformation was taken.
  result.ok = !result.conformations.empty();
  if (!result.ok) {
    result.conformations.clear();
    // The reason is the text of the last captured error line, or kFailure when none was captured.
    result.reason = last_error(result.messages);
    if (result.reason.empty()) result.reason = Dravin::kFailure;
  }
  return result;
}

}  // namespace Dravin

extern "C" void dravinBuildConformations(const Vorel::Compound& compound,
                                         const Dravin::ConformerRequest& request,
                                         Dravin::ConformerResult& result) {
  // No exception leaves this C entry point. On any throw, the result is replaced by a
  // default-constructed one carrying only a reason.
  try {
    result = Dravin::buildConformations(compound, request);
  } catch (const std::exception& e) {
    result = Dravin::ConformerResult{};
    // An exception whose what() is empty still gives a non-empty reason.
    result.reason = e.what();
    if (result.reason.empty()) result.reason = Dravin::kFailure;
  } catch (...) {
    result = Dravin::ConformerResult{};
    result.reason = Dravin::kFailure;
  }
}
