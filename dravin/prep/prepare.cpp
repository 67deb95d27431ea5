// The structure preparation driver and the predefined internal coordinates.
#include "dravin/prep/prepare.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/geometry.h"
#include "dravin/prep/hmo.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"
#include "dravin/prep/sybyl.h"
#include "dravin/prep/symmetry.h"
#include "dravin/prep/torsions.h"

namespace Dravin::Implementation {

namespace {

/// An imposed angle this close to 180 degrees makes a two-connected centre
/// linear.
constexpr double kLinearTolerance = 5.0 * kPi / 180.0;

AngleEntry* findAngle(int a, int b, int c) {
  if (firstAngleOf == nullptr || firstAngleOf[b] == kNoAngle) return nullptr;
  const int lo = a < c ? a : c;
  const int hi = a < c ? c : a;
  for (int i = firstAngleOf[b]; i < nAngles && bondAngles[i].b == b; ++i) {
    if (bondAngles[i].a == lo && bondAngles[i].c == hi) return &bondAngles[i];
  }
  return nullptr;
}

/// The switches the preparation stages read.
std::vector<int> prep_switches() {
  return {prepMessages,           hmoTrace,
          angleMessages,          xrayStatisticsTrace,
          torsionOutput,          bondLengthWarnings,
          bondLengthErrors,       keepAllStereo,
          stereo3DWins,           stereoDescriptorWins,
          doubleBondPerception,   sybylPhosphorusSulfurCo2,
          sybylAmidiniumAromatic, pyramidalSulfonamides};
}

/// The atom records of `ct` with the scratch words the preparation writes
/// before it reads them (atomWord6 of the ring and pi-system walks, the
/// symmetry class and rank of rankAtoms) cleared, so that a CT prepared
/// before compares equal to itself unprepared.
std::vector<CTAtom> preparation_input(const _CT* ct) {
  std::vector<CTAtom> atoms(ct->atoms, ct->atoms + ct->nAtoms);
  for (CTAtom& a : atoms) {
    a.atomWord6 = 0;
    a.atomWord8 = 0;
    a.atomWord9 = 0;
  }
  return atoms;
}

std::vector<int> fragment_ranges(const _CT* ct) {
  std::vector<int> ranges;
  if (ct->fragmentFirst == nullptr || ct->fragmentLast == nullptr) return ranges;
  for (int f = 0; f < ct->nFragments; ++f) {
    ranges.push_back(ct->fragmentFirst[f]);
    ranges.push_back(ct->fragmentLast[f]);
  }
  return ranges;
}

std::vector<int> bond_list_copy() {
  if (bondList == nullptr) return {};
  return std::vector<int>(bondList, bondList + 3 * nBonds);
}

std::vector<int> ring_list_copy() {
  if (ringList == nullptr) return {};
  std::size_t length = 1 + static_cast<std::size_t>(nRings);
  for (int r = 1; r <= nRings; ++r) length += static_cast<std::size_t>(ringList[r]);
  return std::vector<int>(ringList, ringList + length);
}

bool same_records(const std::vector<CTAtom>& a, const std::vector<CTAtom>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CTAtom)) == 0);
}

/// A preparation made by prepare_geometry_kept(): what it read, the atom
/// records it left and the messages it gave.
struct KeptPreparation {
  bool valid = false;
  const _CT* ct = nullptr;
  unsigned generation = 0;
  int nAtoms = 0;
  int nFragments = 0;
  int header[5] = {};
  std::vector<int> fragments;
  std::vector<CTAtom> input;
  std::vector<CTAtom> prepared;
  std::vector<int> bonds;
  std::vector<int> rings;
  std::vector<int> switches;
  std::vector<std::string> messages;  ///< each a format giving the text
  /// Formats of the messages the sink declined, unformatted and not kept,
  /// each ended by a NUL: a later sink that takes one of them cannot be
  /// served from the kept messages.
  std::string declined;
  bool replayable = true;
};

KeptPreparation kept;

void read_header(const _CT* ct, int (&header)[5]) {
  header[0] = ct->headerWord1;
  header[1] = ct->fillHydrogens;
  header[2] = ct->headerWord3;
  header[3] = ct->headerWord4;
  header[4] = ct->hybridisationGiven;
}

/// Whether the kept preparation holds for currentCT as it is now.
bool kept_preparation_holds() {
  const _CT* ct = currentCT;
  if (!kept.valid || ct != kept.ct || prepArraysGeneration != kept.generation) return false;
  if (coords2D != nullptr || coords3D != nullptr) return false;
  if (!predefinedBondLengths.empty() || !predefinedBondAngles.empty()) return false;
  int header[5];
  read_header(ct, header);
  return ct->nAtoms == kept.nAtoms && ct->nFragments == kept.nFragments &&
         std::memcmp(header, kept.header, sizeof header) == 0 &&
         fragment_ranges(ct) == kept.fragments && bond_list_copy() == kept.bonds &&
         ring_list_copy() == kept.rings && prep_switches() == kept.switches &&
         same_records(preparation_input(ct), kept.input);
}

/// The sink the recording sink hands every message on to, and its filter.
MessageSink forward_sink = nullptr;
MessageFilter forward_filter = nullptr;

/// Whether every message the kept preparation left unformatted is declined
/// by the installed sink as well.
bool declined_still_declined() {
  if (kept.declined.empty()) return true;
  if (messageFilter == nullptr) return false;
  for (std::size_t at = 0; at < kept.declined.size(); at = kept.declined.find('\0', at) + 1) {
    if (messageFilter(kept.declined.c_str() + at)) return false;
  }
  return true;
}

const char* past_blanks(const char* text) {
  while (*text == ' ' || *text == '\n') ++text;
  return text;
}

/// The kind of a message: its leading word past spaces and newlines when
/// that is "ERROR", "WARNING" or "INFORMATION", else empty (listing lines).
std::string_view message_kind(const char* text) {
  text = past_blanks(text);
  std::size_t length = 0;
  while (std::isalpha(static_cast<unsigned char>(text[length])) != 0) ++length;
  const std::string_view word(text, length);
  if (word == "ERROR" || word == "WARNING" || word == "INFORMATION") return word;
  return {};
}

/// Whether a message given again as its text (every '%' doubled, the text
/// being the format) reaches every sink as the original did: a sink may sort
/// messages by the kind at the head of the format ("ERROR "), so the text
/// must be of the same kind and, for a message of a kind, lead with the same
/// characters.
bool replayable(const char* format, const std::string& text) {
  const std::string_view kind = message_kind(format);
  if (kind != message_kind(text.c_str())) return false;
  return kind.empty() || std::strncmp(past_blanks(format), past_blanks(text.c_str()), 12) == 0;
}

/// Hands a recorded message (a format without arguments) to `sink`.
int send(MessageSink sink, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int result = sink(format, args);
  va_end(args);
  return result;
}

/// The recording sink's filter: a message the forwarded-to sink declines is
/// neither formatted nor kept, only its format noted (see
/// declined_still_declined).
bool recording_keeps(const char* format) {
  if (forward_filter == nullptr || forward_filter(format)) return true;
  if (kept.replayable) kept.declined.append(format).push_back('\0');
  return false;
}

/// Records each message of the kept preparation as a format that gives its
/// text, and hands the message on unchanged.
int recording_sink(const char* format, std::va_list args) {
  const MessageSink sink = forward_sink != nullptr ? forward_sink : traceBufferSink;
  if (!kept.replayable) return sink(format, args);
  char small[800];
  std::va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string text;
  if (needed >= static_cast<int>(sizeof small)) {
    text.resize(static_cast<std::size_t>(needed) + 1);
    va_copy(copy, args);
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    text.resize(static_cast<std::size_t>(needed));
  } else if (needed > 0) {
    text.assign(small, static_cast<std::size_t>(needed));
  }
  if (needed < 0 || !replayable(format, text)) {
    kept.replayable = false;
    return sink(format, args);
  }
  if (text.find('%') != std::string::npos) {
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char c : text) {
      escaped.push_back(c);
      if (c == '%') escaped.push_back('%');
    }
    text = std::move(escaped);
  }
  kept.messages.push_back(std::move(text));
  // The text is formatted once: the sink gets it as its own format, which
  // reads the same to every sink (see replayable).
  return send(sink, kept.messages.back().c_str());
}

}  // namespace

void cppredef() {
  const int n_atoms = currentCT->nAtoms;
  auto valid = [n_atoms](int n) { return n >= 1 && n <= n_atoms; };
  for (const PredefinedBondLength& p : predefinedBondLengths) {
    if (!valid(p.a) || !valid(p.b)) continue;
    const int i = bondIndexOf(p.a, p.b);
    if (i < 0) continue;
    bondLengths[i].length = static_cast<float>(p.length);
    bondLengths[i].workLength = static_cast<float>(p.length);
  }
  for (const PredefinedBondAngle& p : predefinedBondAngles) {
    if (!valid(p.a) || !valid(p.b) || !valid(p.c)) continue;
    AngleEntry* e = findAngle(p.a, p.b, p.c);
    if (e == nullptr) continue;
    e->angle = e->workAngle = e->standardAngle = static_cast<float>(p.angle);
    e->fixed = e->workFixed = 1;
    const int connections = neighbourCount(currentCT, p.b) + atomOf(currentCT, p.b).nHydrogens;
    if (std::fabs(p.angle - kPi) <= kLinearTolerance && connections < 3) {
      geometryType[p.b] = kGeomLinear;
      message("WARNING cppredef(): Linear atom %d\n", p.b);
    }
  }
  predefinedBondLengths.clear();
  predefinedBondAngles.clear();
}

void prepareGeometry() {
  if (kept_preparation_holds() && declined_still_declined()) {
    kept.valid = false;
    std::memcpy(currentCT->atoms, kept.prepared.data(), kept.prepared.size() * sizeof(CTAtom));
    const MessageSink sink = messageSink != nullptr ? messageSink : traceBufferSink;
    for (const std::string& format : kept.messages) send(sink, format.c_str());
    return;
  }
  kept.valid = false;
  prepare_geometry_until(PrepStage::kAll);
}

void prepare_geometry_kept() {
  kept.valid = false;
  kept.messages.clear();
  kept.declined.clear();
  kept.replayable = true;
  const _CT* ct = currentCT;
  // Imposed internal coordinates are used up by the preparation, and given
  // coordinates may change before the next one: neither is kept.
  const bool keep = coords2D == nullptr && coords3D == nullptr && predefinedBondLengths.empty() &&
                    predefinedBondAngles.empty();
  if (!keep) {
    prepare_geometry_until(PrepStage::kAll);
    return;
  }
  kept.input = preparation_input(ct);
  kept.bonds = bond_list_copy();
  kept.rings = ring_list_copy();
  kept.switches = prep_switches();
  {
    struct Recording {
      // The filter is read before the constructor installs the recording sink.
      MessageFilter previous_filter = messageFilter;
      MessageSink previous;
      Recording() : previous(setMessageSink(recording_sink, recording_keeps)) {
        forward_sink = previous;
        forward_filter = previous_filter;
      }
      ~Recording() {
        setMessageSink(previous, previous_filter);
        forward_sink = nullptr;
        forward_filter = nullptr;
      }
    } recording;
    prepare_geometry_until(PrepStage::kAll);
  }
  // The preparation leaves the bond and ring lists as it found them; should
  // it not, the next one starts from other lists and nothing is kept.
  if (!kept.replayable || bond_list_copy() != kept.bonds || ring_list_copy() != kept.rings) return;
  kept.ct = ct;
  kept.generation = prepArraysGeneration;
  kept.nAtoms = ct->nAtoms;
  kept.nFragments = ct->nFragments;
  read_header(ct, kept.header);
  kept.fragments = fragment_ranges(ct);
  kept.prepared.assign(ct->atoms, ct->atoms + ct->nAtoms);
  kept.valid = true;
}

void prepare_geometry_until(PrepStage last) {
  // 1-2. Fresh arrays and topological distances.
  allocatePrepArrays();
  buildDistanceMatrix();

  // 3. Symmetry classes split by stereo descriptors.
  rankAtoms(1);
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    CTAtom& rec = atomOf(currentCT, n);
    savedSymmetryClass[n] = rec.atomWord9;
    rec.number = n;
  }

  // 4-5. Geometry types, aromaticity, Hückel bond orders, planarity; given
  // hybridisations overrule the computed geometry types.
  initgeom();
  if (last == PrepStage::kGeometryTypes) return;
  hmoboord();
  if (last == PrepStage::kHmo) return;
  corrplan();
  if (currentCT->hybridisationGiven != 0) cpgeom();
  if (last == PrepStage::kPlanarity) return;

  // 6. Stereo table, small-ring rule, undescribed stereo centres.
  initster(1);
  if (last == PrepStage::kStereo) return;

  // 7-8. Contact sizes, standard bond lengths and angles.
  setContactSizes();
  initbl();
  initba();
  if (last == PrepStage::kTables) return;

  // 9-10. Torsion-type matching and the torsion-angle list, then the
  // extended start torsions of open chains.
  goodtor();
  inittors();
  stretch();

  // 11. Internal coordinates imposed from outside.
  cppredef();
}

}  // namespace Dravin::Implementation
