// 2D coordinates and extents through the host's calculators.
#include "cli/host_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli/core_session.h"
#include "cli/formats/ct_convert.h"
#include "cli/formats/json.h"
#include "cli/formats/mol2.h"
#include "cli/formats/molfile.h"
#include "cli/formats/svg.h"
#include "cli/host_session.h"
#include "cli/output.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/calc3d.h"
#include "dravin/plugin/calcsurface.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/valence.h"
#include "galyxbase/any.h"
#include "galyxbase/trace.h"
#include "vorel/property_manager.h"

namespace Dravin::Cli {

namespace {

/// Collects the host's trace lines of one record (the library's messages).
class TraceCapture {
 public:
  // Routes every host trace area, at verbose level, into text_ for as long as this object lives,
  // so each library message raised while a record is handled ends up in text().
  TraceCapture() : route_(text_, GalyxBase::Trace::verbose, GalyxBase::TraceArea::All) {}
  std::string text() const { return text_.str(); }

 private:
  // text_ is declared before route_ so that it is constructed before route_ takes it as its target
  // and is destroyed only after route_ has stopped writing to it.
  std::ostringstream text_;
  GalyxBase::ScopedTraceRoute route_;
};

// A negative precision gives an empty option text, which leaves the calculator at its default; for
// example, 3 gives "Precision=3".
std::string precision_option(int precision) {
  return precision >= 0 ? "Precision=" + std::to_string(precision) : std::string();
}

/// A_XY of every atom, computed by CalcDravin2d.
void compute_2d(HostMolecule& hm, const HostSettings& settings) {
  // The key names the property, the calculator and its option text together, so a different
  // precision asks the host for a separately computed A_XY.
  const Vorel::PropertyKey key =
      calculableKey("A_XY", "CalcDravin2d", precision_option(settings.precision));
  // Width 2 sets x and y from each atom's A_XY, sets z to 0 and sets the molecule to 2D. The
  // compound's atom i is written into molecule atom i, which relies on readHostMolecule having
  // checked that both hold the same elements in the same order.
  readAtomCoordinates(*hm.compound, key, 2, hm.molecule);
  // MOL2 lists every hydrogen; the layout has placed them.
  if (!settings.addHydrogens && settings.format != Format::Mol2) removeAddedHydrogens(hm.molecule);
  // Counter-ions and other small parts beside the main molecule, not above it.
  arrangeFragmentsBeside(hm.molecule);
  // Tetrahedral stereo reaches an SD file or a picture as wedges in the new
  // drawing (the same wedges in both).
  if (settings.format == Format::Sdf || settings.format == Format::Svg) assignWedges(hm.molecule);
}

// SDF and MOL2 write the record directly. SVG goes through the core's connection table and its 2D
// coordinates; atom_numbers affects only SVG.
bool write_molecule(const Molecule& mol, Format format, std::string& payload, std::string& error,
                    bool atom_numbers = false) {
  switch (format) {
    case Format::Sdf:
      payload = writeSdRecord(mol);
      return true;
    case Format::Mol2:
      return writeMol2(mol, payload, error);
    case Format::Svg: {
      std::string why;
      std::vector<int> number;
      // On success, number[i] holds the core atom number, 1-based, of record atom i. On failure
      // the core state is reset before returning, so nothing is left installed.
      if (!installMoleculeCT(mol, false, why, &number)) {
        Implementation::resetCTState();
        error = "cannot draw: " + why;
        return false;
      }
      SvgOptions options;
      options.title = mol.name;
      options.atomNumbers = atom_numbers;
      // This inverts number into recordNumber, indexed by core atom minus one. For example, number
      // {3,1,2} gives recordNumber {2,3,1}. A core number outside 1..size leaves its slot at 0.
      options.recordNumber.assign(number.size(), 0);
      for (std::size_t i = 0; i < number.size(); ++i) {
        const int ct = number[i];
        if (ct >= 1 && static_cast<std::size_t>(ct) <= number.size())
          options.recordNumber[static_cast<std::size_t>(ct - 1)] = static_cast<int>(i) + 1;
      }
      for (const MolBond& b : mol.bonds) {
        // Only these molfile stereo codes become marks: 1, 4 or 6 on a single bond and 3
        // ("either") on a double bond. Every other bond is drawn without a mark.
        const bool wedge = b.order == 1 && (b.stereo == 1 || b.stereo == 6 || b.stereo == 4);
        const bool either = b.order == 2 && b.stereo == 3;
        if (!wedge && !either) continue;
        // Bond ends are 1-based record atom numbers. They are translated into core numbers so the
        // marks match the atoms that writeSvg draws.
        options.bondMarks.push_back({number[static_cast<std::size_t>(b.a - 1)],
                                     number[static_cast<std::size_t>(b.b - 1)], b.stereo});
      }
      // The picture comes from the core's current table and 2D coordinates. The molecule state is
      // then released so the next record starts from an empty core.
      payload = writeSvg(Implementation::currentCT, Implementation::coords2D, options);
      release_molecule_state();
      return true;
    }
    // JSON lines and any other format have no molecule writer here.
    default:
      error = "internal error: unsupported format";
      return false;
  }
}

/// dravinBuildConformations of the loaded plug-in (loadConformerEntry).
ConformerEntry conformer_entry = nullptr;

/// Error lines of the core while a diagnosis runs.
std::string* diagnosis_messages = nullptr;

// Collects one core message into diagnosis_messages, or drops it when no diagnosis is running.
// vsnprintf reports the full length, but the buffer holds at most 1023 characters plus the
// terminator, so a 1500-character message is cut to its first 1023.
int diagnosis_sink(const char* format, std::va_list args) {
  if (diagnosis_messages == nullptr) return 0;
  char buffer[1024];
  const int size = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (size > 0) diagnosis_messages->append(buffer, std::min<std::size_t>(size, sizeof buffer - 1));
  return 0;
}

/// Why the 2D layout refuses `mol` (every hydrogen an atom), with what the
/// user can do: the core's valence check and layout run once more in this
/// process with their messages kept. "" when they succeed here.
std::string diagnose_2d(const Molecule& mol) {
  using namespace Implementation;
  // The core's message sink is redirected to messages for the length of the diagnosis; the
  // previous sink is restored before returning.
  std::string messages;
  diagnosis_messages = &messages;
  const MessageSink previous = setMessageSink(&diagnosis_sink);
  std::string reason;
  std::string why;
  if (!installMoleculeCT(mol, false, why)) {
    reason = why;
  } else {
    // The steps follow perceive_configurations: bond list, ring perception, then the valence
    // check. correct returning 0 means the check failed, and layout2D is tried only after the
    // check passes.
    buildBondList();
    perceiveRings(1);
    if (correct(1) == 0) {
      reason = "valence check failed: " + lastErrorLine(messages) +
               "; hint: check the charges and bond orders at that atom";
    } else if (layout2D() == 0) {
      // When the core logged nothing, a generic reason is used. Either way the layout's atom, ring
      // and ring-size limits are appended as the hint.
      const std::string last = lastErrorLine(messages);
      reason =
          (last.empty() ? std::string("the molecule is outside the 2D layout's limits") : last) +
          "; hint: the 2D layout draws at most " + std::to_string(kLayoutMaxAtoms) +
          " atoms (hydrogens included), " + std::to_string(kLayoutMaxRings) +
          " rings and rings of at most " + std::to_string(kLayoutMaxRingSize) + " atoms";
    }
  }
  // The cleanup runs on every path, success included, so the core holds no molecule and later core
  // messages are no longer captured here.
  release_molecule_state();
  resetCTState();
  setMessageSink(previous);
  diagnosis_messages = nullptr;
  return reason;
}

/// The size limit of the 2D layout, checked before any work on the molecule.
bool within_layout_limit(const HostMolecule& hm, std::string& error) {
  // The atom count includes every explicit hydrogen the record carries. This check comes before
  // any calculation so an oversized molecule fails with a stated count rather than inside the
  // layout.
  const std::size_t n = hm.molecule.atoms.size();
  if (n <= static_cast<std::size_t>(Implementation::kLayoutMaxAtoms)) return true;
  error = "Could not generate 2D coordinates: the molecule has " + std::to_string(n) +
          " atoms with its hydrogens; the 2D layout draws at most " +
          std::to_string(Implementation::kLayoutMaxAtoms);
  return false;
}

/// dravinSurfacePoints of the loaded plug-in (loadSurfaceEntry).
SurfacePointsEntry surface_entry = nullptr;

/// Where the points of `record` go: FILE itself for a single record, else
/// FILE with "-<record>" before its extension.
std::string points_path(const std::string& file, int record, int records) {
  // A dot inside a folder name, or a leading dot, is not treated as an extension. With five
  // records and record 3: "out/pts.txt" gives "out/pts-3.txt", "out.d/pts" gives "out.d/pts-3",
  // and ".hidden" gives ".hidden-3".
  if (records <= 1) return file;
  const std::size_t slash = file.find_last_of('/');
  std::size_t dot = file.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0)
    dot = file.size();
  return file.substr(0, dot) + "-" + std::to_string(record) + file.substr(dot);
}

// The comparison ignores case, so "a.PLY" counts as PLY. Any name shorter than four characters is
// never PLY.
bool ends_with_ply(const std::string& file) {
  if (file.size() < 4) return false;
  std::string tail = file.substr(file.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".ply";
}

/// Writes the points as "x y z value" lines or as an ASCII PLY file whose
/// vertices are coloured blue (most negative) through white (0) to red (most
/// positive), scaled by the largest absolute value.
bool write_points(const std::string& path, const std::string& name,
                  const std::vector<std::array<double, 4>>& points, std::string& error) {
  std::ofstream out(path);
  if (!out) {
    error = "cannot write the points file " + path;
    return false;
  }
  char line[160];
  if (ends_with_ply(path)) {
    // The scale is the largest absolute value. If it stays 0 (no points, or all values zero),
    // every vertex is drawn white.
    double scale = 0.0;
    for (const auto& p : points) scale = std::max(scale, std::fabs(p[3]));
    std::string title = name;
    // Newlines in the record name are replaced so the name stays on the single PLY comment line
    // and cannot break the header.
    std::replace(title.begin(), title.end(), '\n', ' ');
    out << "ply\nformat ascii 1.0\ncomment dravin surface points of " << title
        << "\nelement vertex " << points.size()
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty float value\n"
           "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
    for (const auto& p : points) {
      // t lies in [-1, 1]. For example, value -0.5 with scale 2 gives t = -0.25 and fade =
      // lround(255 * 0.75) = 191, so the colour is red 191, green 191, blue 255. t = 0 gives
      // 255,255,255.
      const double t = scale > 0.0 ? p[3] / scale : 0.0;
      const int fade = static_cast<int>(std::lround(255.0 * (1.0 - std::fabs(t))));
      const int red = t >= 0.0 ? 255 : fade;
      const int blue = t <= 0.0 ? 255 : fade;
      std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.6g %d %d %d\n", p[0], p[1], p[2], p[3],
                    red, fade, blue);
      out << line;
    }
  } else {
    for (const auto& p : points) {
      std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.6g\n", p[0], p[1], p[2], p[3]);
      out << line;
    }
  }
  // Closing flushes the stream, so a write error that shows up only at close is still reported.
  out.close();
  if (!out) {
    error = "cannot write the points file " + path;
    return false;
  }
  return true;
}

/// Runs `body` on the record's host molecule, catching what the host throws.
/// A failed 2D calculation is explained by diagnose_2d.
template <class Body>
Outcome with_host_molecule(const InputRecord& record, const HostSettings& settings, Body body) {
  Outcome outcome;
  // The capture is created before reading the record, so messages from both the reader and the
  // body are collected.
  TraceCapture trace;
  HostMolecule hm;
  std::string error;
  // If reading fails, the body never runs and the reader's error becomes the outcome's error.
  if (readHostMolecule(record, hm, error, settings.foldStereoHydrogens)) {
    try {
      outcome.ok = body(hm, error);
    } catch (const std::exception& e) {
      error = e.what();
      if (error.empty()) error = "calculation failed";
      // Only an error ending in this text is taken as a failed 2D layout. diagnose_2d then reruns
      // the core's check on the same molecule and appends its reason after a colon.
      const std::string failure = "Could not generate 2D coordinates";
      if (error.size() >= failure.size() &&
          error.compare(error.size() - failure.size(), failure.size(), failure) == 0) {
        const std::string why = diagnose_2d(hm.molecule);
        if (!why.empty()) error += ": " + why;
      }
    }
  }
  if (!outcome.ok) outcome.error = error;
  // The trace text goes in front of any messages the body has already added, such as run3d's core
  // messages.
  outcome.messages.insert(0, trace.text());
  return outcome;
}

/// `v` rounded to `precision` decimals (-1: as computed), so that every
/// extent value, not only those derived from the rounded coordinates, has
/// the decimals --precision asks for.
double rounded(double v, int precision) {
  // A negative precision or a non-finite value is returned unchanged. For example, 1.23456 at
  // precision 2 gives round(123.456) / 100 = 1.23.
  if (precision < 0 || !std::isfinite(v)) return v;
  const double scale = std::pow(10.0, precision);
  const double r = std::round(v * scale) / scale;
  // -0.001 at precision 2 rounds to -0.0. That compares equal to 0.0 and is replaced by +0.0.
  return r == 0.0 ? 0.0 : r;  // no "-0"
}

// Reads the Any as a vector of doubles, rounds each element like the scalar extents, and joins
// them with separator. A two-element minimum therefore fills both min_x and min_y.
std::string vector_text(const GalyxBase::Any& any, const char* separator, int precision) {
  const std::vector<double>& v = any.value<std::vector<double>>();
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += separator;
    out += jsonNumber(rounded(v[i], precision));
  }
  return out;
}

}  // namespace

Outcome run2d(const InputRecord& record, const HostSettings& settings) {
  Outcome outcome = with_host_molecule(record, settings, [&](HostMolecule& hm, std::string& error) {
    // The size check runs before compute_2d, so an oversized molecule never reaches the layout.
    if (!within_layout_limit(hm, error)) return false;
    compute_2d(hm, settings);
    return write_molecule(hm.molecule, settings.format, outcome.payload, error,
                          settings.atomNumbers);
  });
  // A failed record keeps no partial output.
  if (!outcome.ok) outcome.payload.clear();
  return outcome;
}

bool loadConformerEntry(std::string& error) {
  // After one successful lookup the entry is cached, and later calls return true without touching
  // the plug-in again.
  if (conformer_entry != nullptr) return true;
  if (!loadDravinPlugin(error)) return false;
  conformer_entry = pluginEntries().buildConformations;
  if (conformer_entry == nullptr) {
    error = "the " + pluginName() + " has no entry dravinBuildConformations";
    return false;
  }
  return true;
}

Outcome run3d(const InputRecord& record, const HostSettings& settings) {
  Outcome outcome = with_host_molecule(record, settings, [&](HostMolecule& hm, std::string& error) {
    ConformerRequest request;
    // A conformer count of 0 requests one conformation. The precision is passed only when one was
    // given, so the plug-in's own default otherwise applies.
    request.maxConformations = settings.conformers > 0 ? settings.conformers : 1;
    if (settings.precision >= 0) request.precision = settings.precision;
    request.collectMessages = settings.coreMessages;
    ConformerResult result;
    // conformer_entry is called without a check, so loadConformerEntry must have succeeded before
    // run3d.
    conformer_entry(*hm.compound, request, result);
    // The core's messages are kept even when the calculation fails.
    outcome.messages += result.messages;
    if (!result.ok) {
      error = result.reason;
      return false;
    }
    const std::size_t n = hm.molecule.atoms.size();
    std::string payload;
    for (std::size_t k = 0; k < result.conformations.size(); ++k) {
      const Conformation& conformation = result.conformations[k];
      // Each conformation starts from its own copy of the record, so coordinates and data fields
      // from one do not leak into the next.
      Molecule mol = hm.molecule;
      // xyz is flat, three values per atom. The loop stops at whichever runs out first: with 4
      // atoms and 9 values, atoms 0 to 2 get new coordinates and atom 3 keeps the record's.
      for (std::size_t i = 0; i < n && 3 * i + 2 < conformation.xyz.size(); ++i) {
        mol.atoms[i].x = conformation.xyz[3 * i];
        mol.atoms[i].y = conformation.xyz[3 * i + 1];
        mol.atoms[i].z = conformation.xyz[3 * i + 2];
      }
      mol.dimension = 3;
      // Hydrogens are removed only after the coordinates are copied, because xyz is indexed by the
      // full atom list including them.
      if (!settings.addHydrogens && settings.format != Format::Mol2) removeAddedHydrogens(mol);
      // The conformer_index and relative_energy fields are added only when conformers were asked
      // for; the default single conformation carries neither.
      if (settings.conformers > 0) {
        mol.data.emplace_back("conformer_index", std::to_string(k + 1));
        char energy[32];
        std::snprintf(energy, sizeof energy, "%.4f", conformation.relativeEnergy);
        mol.data.emplace_back("relative_energy", energy);
      }
      std::string text;
      // A writing failure on any conformation fails the whole record, and nothing is written.
      if (!write_molecule(mol, settings.format, text, error)) return false;
      payload += text;
    }
    outcome.payload = std::move(payload);
    return true;
  });
  if (!outcome.ok) outcome.payload.clear();
  return outcome;
}

const char* extentHeader() {
  // Thirteen columns, in the order runExtent's TSV row fills them. The min, max and center vectors
  // each contribute an x and a y column.
  return "record\tname\tmin_x\tmin_y\tmax_x\tmax_y\tcenter_x\tcenter_y\twidth\theight\t"
         "normed_width\tnormed_height\tbond_length\n";
}

Outcome runExtent(const InputRecord& record, const HostSettings& settings) {
  Outcome outcome = with_host_molecule(record, settings, [&](HostMolecule& hm, std::string& error) {
    if (!within_layout_limit(hm, error)) return false;
    // The coordinates first, so that the extents read this calculator's.
    compute_2d(hm, settings);
    const Vorel::Compound& c = *hm.compound;
    // Every M_XY_* value comes from CalcExtentXY with empty options, read from the compound after
    // compute_2d has set A_XY.
    auto get = [&](const char* name) -> const GalyxBase::Any& {
      return c.getProperty(calculableKey(name, "CalcExtentXY", ""));
    };
    const GalyxBase::Any& min = get("M_XY_MIN");
    const GalyxBase::Any& max = get("M_XY_MAX");
    const GalyxBase::Any& center = get("M_XY_CENTER");
    const int p = settings.precision;
    // The scalars are rounded here; the vector elements are rounded inside vector_text, so every
    // number follows the precision setting.
    const double width = rounded(get("M_XY_WIDTH").toDouble(), p);
    const double height = rounded(get("M_XY_HEIGHT").toDouble(), p);
    const double normed_width = rounded(get("M_XY_NORMED_WIDTH").toDouble(), p);
    const double normed_height = rounded(get("M_XY_NORMED_HEIGHT").toDouble(), p);
    const double bond_length = rounded(get("M_XY_BONDLENGTH").toDouble(), p);
    // Any format other than JSON lines produces the TSV row.
    if (settings.format == Format::Jsonl) {
      outcome.payload = "{\"record\": " + std::to_string(record.number) +
                        ", \"name\": " + jsonString(record.name) + ", \"ok\": true" +
                        ", \"min\": [" + vector_text(min, ", ", p) + "], \"max\": [" +
                        vector_text(max, ", ", p) + "], \"center\": [" +
                        vector_text(center, ", ", p) + "], \"width\": " + jsonNumber(width) +
                        ", \"height\": " + jsonNumber(height) +
                        ", \"normed_width\": " + jsonNumber(normed_width) +
                        ", \"normed_height\": " + jsonNumber(normed_height) +
                        ", \"bond_length\": " + jsonNumber(bond_length) + "}\n";
    } else {
      outcome.payload = std::to_string(record.number) + "\t" + tsvField(record.name) + "\t" +
                        vector_text(min, "\t", p) + "\t" + vector_text(max, "\t", p) + "\t" +
                        vector_text(center, "\t", p) + "\t" + jsonNumber(width) + "\t" +
                        jsonNumber(height) + "\t" + jsonNumber(normed_width) + "\t" +
                        jsonNumber(normed_height) + "\t" + jsonNumber(bond_length) + "\n";
    }
    return true;
  });
  if (!outcome.ok) outcome.payload.clear();
  return outcome;
}

const char* propsHeader() {
  // Six columns, matching each TSV row that runProps builds for an atom.
  return "record\tname\tatom\telement\tcharge\tlogp\n";
}

Outcome runProps(const InputRecord& record, const HostSettings& settings) {
  // The body always returns true; a failure while computing a property arrives as an exception,
  // which with_host_molecule catches.
  Outcome outcome = with_host_molecule(record, settings, [&](HostMolecule& hm, std::string&) {
    const Vorel::Compound& c = *hm.compound;
    // The keys leave the calculator and its options empty.
    const Vorel::PropertyKey charge_key = calculableKey("A_QTOT", "", "");
    const Vorel::PropertyKey logp_key = calculableKey("A_XLOGP", "", "");
    const double logp = c.getProperty(calculableKey("M_XLOGP", "", "")).toDouble();
    std::string elements, charges, contributions, rows;
    // One entry per host-compound atom. The TSV atom column is 1-based, so the first atom is 1.
    for (std::size_t i = 0; i < c.nAtom(); ++i) {
      const Vorel::Atom& a = c.atom(i);
      const std::string symbol(a.element().symbol());
      const double q = a.getProperty(charge_key).toDouble();
      const double p = a.getProperty(logp_key).toDouble();
      if (settings.format == Format::Jsonl) {
        // No separator goes before the first element, so each JSON array reads "a, b, c".
        const char* separator = i > 0 ? ", " : "";
        elements += separator + jsonString(symbol);
        charges += separator + jsonNumber(q);
        contributions += separator + jsonNumber(p);
      } else {
        rows += std::to_string(record.number) + "\t" + tsvField(record.name) + "\t" +
                std::to_string(i + 1) + "\t" + symbol + "\t" + jsonNumber(q) + "\t" +
                jsonNumber(p) + "\n";
      }
    }
    if (settings.format == Format::Jsonl) {
      outcome.payload = "{\"record\": " + std::to_string(record.number) +
                        ", \"name\": " + jsonString(record.name) + ", \"ok\": true" +
                        ", \"logp\": " + jsonNumber(logp) + ", \"elements\": [" + elements +
                        "], \"charges\": [" + charges + "], \"logp_contributions\": [" +
                        contributions + "]}\n";
    } else {
      outcome.payload = std::move(rows);
    }
    return true;
  });
  if (!outcome.ok) outcome.payload.clear();
  return outcome;
}

bool loadSurfaceEntry(std::string& error) {
  // The surface entry is cached after the first successful lookup, like the conformer entry.
  if (surface_entry != nullptr) return true;
  if (!loadDravinPlugin(error)) return false;
  surface_entry = pluginEntries().surfacePoints;
  if (surface_entry == nullptr) {
    error = "the " + pluginName() + " has no entry dravinSurfacePoints";
    return false;
  }
  return true;
}

// Empty options are skipped and the rest are joined with ';' in the fixed order below. For
// example, only property "HBP" and density "5" give "SurfaceProperty=HBP;Density=5".
std::string surfaceOptionText(const SurfaceOptions& options) {
  std::string text;
  auto add = [&](const char* name, const std::string& value) {
    if (value.empty()) return;
    if (!text.empty()) text += ';';
    text += std::string(name) + "=" + value;
  };
  add("SurfaceProperty", options.property);
  add("AutocorrModel", options.autocorrelation);
  add("SurfaceModel", options.model);
  add("HydrophobicityModel", options.hydrophobicity);
  add("Density", options.density);
  add("NumberIntervals", options.intervals);
  add("MinDist", options.minDist);
  add("MaxDist", options.maxDist);
  add("DielectricConstant", options.dielectric);
  add("MinNumberOfPoints", options.minPoints);
  return text;
}

// intervals 3 gives "record\tname\tac_1\tac_2\tac_3"; 0 or less gives only the two name columns.
std::string surfaceHeader(int intervals) {
  std::string header = "record\tname";
  for (int k = 1; k <= intervals; ++k) header += "\tac_" + std::to_string(k);
  return header + "\n";
}

Outcome runSurface(const InputRecord& record, const HostSettings& settings) {
  Outcome outcome = with_host_molecule(record, settings, [&](HostMolecule& hm, std::string& error) {
    Vorel::Compound& compound = *hm.compound;
    Molecule& mol = hm.molecule;
    // A 3D record keeps its coordinates; hydrogens it leaves implicit (the
    // NH3+ of a crystal structure) are placed on them. Only a record without
    // 3D coordinates, or one whose hydrogens find no place, is built anew.
    const bool given = mol.dimension == 3 && placeAddedHydrogens(mol);
    // placed is true when the input's coordinates are kept and at least one added hydrogen was
    // given a position.
    const bool placed = given && std::any_of(mol.atoms.begin(), mol.atoms.end(),
                                             [](const MolAtom& a) { return a.added; });
    if (given) {
      const Vorel::PropertyKey key = Vorel::PropertyManager::instance().getReadPropertyKey("A_XYZ");
      // Each atom's input position becomes its A_XYZ. The loop stops at the shorter of the
      // compound and the molecule.
      for (std::size_t i = 0; i < compound.nAtom() && i < mol.atoms.size(); ++i) {
        compound.atom(i).setProperty(
            key, GalyxBase::DoubleVectorAny({mol.atoms[i].x, mol.atoms[i].y, mol.atoms[i].z}));
      }
    } else {
      // Without CalcDravin3d, a record that has no usable 3D coordinates fails with this reason.
      if (!calculatorAvailable("CalcDravin3d")) {
        error =
            "3D coordinates needed: the input has none and the loaded libdravin lacks the "
            "calculator CalcDravin3d";
        return false;
      }
      // The first atom's key computes A_XYZ of the whole compound.
      const Vorel::PropertyKey key = calculableKey("A_XYZ", "CalcDravin3d", "");
      for (std::size_t i = 0; i < compound.nAtom(); ++i) (void)compound.atom(i).getProperty(key);
    }
    SurfacePointsResult result;
    // surface_entry is called without a check, so loadSurfaceEntry must have succeeded first.
    surface_entry(compound, settings.surfaceOptions, result);
    if (!result.ok) {
      error = result.reason;
      return false;
    }
    if (!settings.pointsFile.empty()) {
      // When recordCount is unset, the count is taken as 1, so points_path returns the points file
      // name unchanged.
      const int records = settings.recordCount ? *settings.recordCount : 1;
      // A points file that cannot be written fails the record, and no surface row is produced.
      if (!write_points(points_path(settings.pointsFile, record.number, records), record.name,
                        result.points, error))
        return false;
    }
    std::string values;
    for (std::size_t k = 0; k < result.vector.size(); ++k) {
      if (k > 0) values += settings.format == Format::Jsonl ? ", " : "\t";
      values += jsonNumber(result.vector[k]);
    }
    if (settings.format == Format::Jsonl) {
      // The "coordinates" field tells how the 3D geometry was obtained: input with placed
      // hydrogens, input alone, or built by CalcDravin3d.
      outcome.payload = "{\"record\": " + std::to_string(record.number) +
                        ", \"name\": " + jsonString(record.name) + ", \"ok\": true" +
                        ", \"coordinates\": \"" +
                        (placed  ? "input+hydrogens"
                         : given ? "input"
                                 : "built") +
                        "\", \"points\": " + std::to_string(result.points.size()) +
                        ", \"vector\": [" + values + "]}\n";
    } else {
      outcome.payload =
          std::to_string(record.number) + "\t" + tsvField(record.name) + "\t" + values + "\n";
    }
    return true;
  });
  if (!outcome.ok) outcome.payload.clear();
  return outcome;
}

}  // namespace Dravin::Cli
