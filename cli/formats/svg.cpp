// SVG depiction writer. Geometry is mapped into the picture with y flipped;
// bonds are clipped at labelled atoms; the inner line of a double bond goes
// towards the centre of the smallest ring through the bond, or towards the
// substituents when the bond is acyclic.
#include "cli/formats/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dravin/data/elements.h"

namespace Dravin::Cli {

using Implementation::_CT;
using Implementation::atomOf;
using Implementation::CTAtom;
using Implementation::elementSymbol;
using Implementation::kBondAromatic;
using Implementation::kMaxNeighbours;

namespace {

struct Vec {
  double x = 0.0, y = 0.0;
};
Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y};
}
Vec operator*(double s, Vec a) {
  return {s * a.x, s * a.y};
}
double dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y;
}
double length(Vec a) {
  return std::hypot(a.x, a.y);
}

/// Label colours of the common elements (CPK-like, darkened for white paper).
const char* colour_of(int element) {
  switch (element) {
    case 7:
      return "#2040d0";
    case 8:
      return "#e00000";
    case 9:
    case 17:
      return "#108010";
    case 35:
      return "#a02020";
    case 53:
      return "#800080";
    case 15:
      return "#e07000";
    case 16:
      return "#b09000";
    case 5:
      return "#c07060";
    default:
      return "#000000";
  }
}

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
  return buffer;
}

/// Length of the valid UTF-8 sequence of a character XML allows at s[i]
/// (multi-byte only), 0 when invalid.
std::size_t xml_utf8_length(const std::string& s, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned>(static_cast<unsigned char>(s[k]));
  };
  const unsigned c = byte(i);
  const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  unsigned cp = c & (n == 2 ? 0x1Fu : n == 3 ? 0x0Fu : 0x07u);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  // Overlong forms, surrogates, U+FFFE, U+FFFF and beyond U+10FFFF are not
  // characters of an XML document.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) {
    return 0;
  }
  return n;
}

/// `text` as XML character data: markup characters escaped; control
/// characters (other than tab and line ends), NUL and bytes that are not
/// valid UTF-8 replaced by U+FFFD, so that any molecule name gives a
/// well-formed document.
std::string escape_xml(const std::string& text) {
  constexpr const char* kReplacement = "\xEF\xBF\xBD";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      const std::size_t n = xml_utf8_length(text, i);
      if (n == 0) {
        out += kReplacement;
      } else {
        out.append(text, i, n);
        i += n - 1;
      }
      continue;
    }
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F) {
      out += kReplacement;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

/// Everything the writer needs about one atom.
struct AtomView {
  Vec p;  // picture position
  bool labelled = false;
  std::string symbol;
  int hydrogens = 0;
  bool hydrogens_left = false;
  int charge = 0;
  int mass = 0;
  bool radical = false;
  /// An explicit hydrogen shown in its heteroatom's label instead of as an atom.
  bool folded = false;
  std::vector<int> nbrs;  // drawn neighbours (folded hydrogens left out)
};

class SvgDrawing {
 public:
  SvgDrawing(const _CT* ct, const double* xy, const SvgOptions& options)
      : ct_(ct), xy_(xy), options_(options) {}

  std::string render();

 private:
  void collect_atoms();
  int record_number(int a) const {
    const auto& map = options_.recordNumber;
    return a >= 1 && static_cast<std::size_t>(a) <= map.size()
               ? map[static_cast<std::size_t>(a - 1)]
               : a;
  }
  bool has_legend() const { return options_.legend && !options_.title.empty(); }
  void fit();
  std::vector<int> smallest_ring_path(int a, int b) const;
  Vec inner_side(int a, int b) const;
  /// Clipped end points of segment p->q for label radii at the two ends.
  void clip(int a, int b, Vec* p, Vec* q) const;
  void line(Vec p, Vec q, const char* extra = "");
  void draw_bond(int a, int b, int order, bool aromatic);
  /// Draws a wedge, hash or wavy single bond from its narrow end a; false
  /// when the bond carries no such mark.
  bool draw_stereo_bond(int a, int b);
  int mark_of(int a, int b, int* narrow) const;
  void draw_label(int a);

  const _CT* ct_;
  const double* xy_;
  SvgOptions options_;
  std::vector<AtomView> atoms_;  // index 1..n
  double scale_ = 1.0, offset_x_ = 0.0, offset_y_ = 0.0;
  double bond_px_ = 30.0, font_ = 13.0;
  std::string out_;
};

void SvgDrawing::collect_atoms() {
  const int n = ct_->nAtoms;
  atoms_.assign(static_cast<std::size_t>(n) + 1, {});
  for (int a = 1; a <= n; ++a) {
    const CTAtom& atom = atomOf(ct_, a);
    AtomView& v = atoms_[static_cast<std::size_t>(a)];
    for (int k = 0; k < kMaxNeighbours; ++k)
      if (atom.nbr[k] > 0 && atom.nbr[k] <= n) v.nbrs.push_back(atom.nbr[k]);
    v.symbol = elementSymbol(atom.element);
    v.hydrogens = atom.nHydrogens;
    v.charge = atom.charge;
    v.mass = atom.mass;
    v.radical = atom.radical != 0;
    v.labelled = atom.element != 6 || atom.charge != 0 || atom.mass != 0 || atom.radical != 0 ||
                 v.nbrs.empty();
  }
  // A plain hydrogen atom on a heteroatom reads better as "NH" or "OH": it is
  // counted in the heteroatom's label and neither it nor its bond is drawn.
  // Hydrogens on carbon stay (they mark stereo centres).
  for (int a = 1; a <= n; ++a) {
    const CTAtom& atom = atomOf(ct_, a);
    AtomView& v = atoms_[static_cast<std::size_t>(a)];
    if (atom.element != 1 || atom.charge != 0 || atom.mass != 0 || atom.radical != 0 ||
        v.nbrs.size() != 1)
      continue;
    const int host = v.nbrs[0];
    const CTAtom& h_host = atomOf(ct_, host);
    if (h_host.element == 6 || h_host.element == 1) continue;
    // A hydrogen whose bond is a wedge shows a configuration: it stays.
    int narrow = 0;
    if (mark_of(a, host, &narrow) != 0) continue;
    v.folded = true;
    AtomView& w = atoms_[static_cast<std::size_t>(host)];
    ++w.hydrogens;
    w.nbrs.erase(std::find(w.nbrs.begin(), w.nbrs.end(), a));
  }
}

void SvgDrawing::fit() {
  const int n = ct_->nAtoms;
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  std::vector<double> bonds;
  bool first = true;
  for (int a = 1; a <= n; ++a) {
    if (atoms_[static_cast<std::size_t>(a)].folded) continue;
    const double x = xy_[2 * (a - 1)], y = xy_[2 * (a - 1) + 1];
    if (first || x < min_x) min_x = x;
    if (first || x > max_x) max_x = x;
    if (first || y < min_y) min_y = y;
    if (first || y > max_y) max_y = y;
    first = false;
    for (int b : atoms_[static_cast<std::size_t>(a)].nbrs)
      if (b > a) bonds.push_back(std::hypot(xy_[2 * (b - 1)] - x, xy_[2 * (b - 1) + 1] - y));
  }
  double median = 1.0;
  if (!bonds.empty()) {
    std::sort(bonds.begin(), bonds.end());
    median = bonds[bonds.size() / 2] > 0 ? bonds[bonds.size() / 2] : 1.0;
  }
  // Labels reach about 0.45 bond beyond their atoms.
  const double pad = 0.45 * median;
  const double w = std::max(max_x - min_x + 2 * pad, 1e-9);
  const double h = std::max(max_y - min_y + 2 * pad, 1e-9);
  const double avail_w = std::max(options_.width - 2 * options_.margin, 1.0);
  const double legend_h = has_legend() ? 18.0 : 0.0;
  const double avail_h = std::max(options_.height - 2 * options_.margin - legend_h, 1.0);
  scale_ = std::min({avail_w / w, avail_h / h, options_.maxBondLength / median});
  // Centre the drawing.
  const double cx = (min_x + max_x) / 2, cy = (min_y + max_y) / 2;
  offset_x_ = options_.width / 2 - scale_ * cx;
  offset_y_ = (options_.height - legend_h) / 2 + scale_ * cy;
  bond_px_ = scale_ * median;
  font_ = std::clamp(0.42 * bond_px_, 7.0, 22.0);
  for (int a = 1; a <= n; ++a) {
    atoms_[static_cast<std::size_t>(a)].p = {offset_x_ + scale_ * xy_[2 * (a - 1)],
                                             offset_y_ - scale_ * xy_[2 * (a - 1) + 1]};
  }
  // Hydrogens go to the left when the bonds point mostly to the right.
  for (int a = 1; a <= n; ++a) {
    AtomView& v = atoms_[static_cast<std::size_t>(a)];
    double dx = 0.0;
    for (int b : v.nbrs) {
      const Vec d = atoms_[static_cast<std::size_t>(b)].p - v.p;
      const double l = length(d);
      if (l > 0) dx += d.x / l;
    }
    v.hydrogens_left = !v.nbrs.empty() && dx > 0.1;
  }
}

// Shortest path from a to b avoiding the bond a-b (breadth-first, at most 8
// atoms): the smallest ring holding the bond; empty when the bond is acyclic.
std::vector<int> SvgDrawing::smallest_ring_path(int a, int b) const {
  const int n = ct_->nAtoms;
  std::vector<int> from(static_cast<std::size_t>(n) + 1, 0),
      depth(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> queue{a};
  from[static_cast<std::size_t>(a)] = a;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const int c = queue[i];
    if (depth[static_cast<std::size_t>(c)] >= 8) continue;
    for (int d : atoms_[static_cast<std::size_t>(c)].nbrs) {
      if (c == a && d == b) continue;
      if (from[static_cast<std::size_t>(d)] != 0) continue;
      from[static_cast<std::size_t>(d)] = c;
      depth[static_cast<std::size_t>(d)] = depth[static_cast<std::size_t>(c)] + 1;
      if (d == b) {
        std::vector<int> path;
        for (int x = b; x != a; x = from[static_cast<std::size_t>(x)]) path.push_back(x);
        path.push_back(a);
        return path;
      }
      queue.push_back(d);
    }
  }
  return {};
}

// Unit normal of bond a-b pointing to where its second line belongs; zero
// when the pair of lines should be centred on the bond.
Vec SvgDrawing::inner_side(int a, int b) const {
  const Vec pa = atoms_[static_cast<std::size_t>(a)].p, pb = atoms_[static_cast<std::size_t>(b)].p;
  const Vec d = pb - pa;
  const double l = length(d);
  if (l <= 0) return {};
  const Vec normal{-d.y / l, d.x / l};
  const std::vector<int> ring = smallest_ring_path(a, b);
  if (!ring.empty()) {
    Vec centre;
    for (int c : ring) centre = centre + atoms_[static_cast<std::size_t>(c)].p;
    centre = (1.0 / static_cast<double>(ring.size())) * centre;
    return dot(centre - pa, normal) >= 0 ? normal : -1.0 * normal;
  }
  // Acyclic: towards the side where the substituents are, when they agree.
  double weight = 0.0;
  int others = 0;
  for (int end : {a, b}) {
    for (int c : atoms_[static_cast<std::size_t>(end)].nbrs) {
      if (c == a || c == b) continue;
      ++others;
      const double s = dot(atoms_[static_cast<std::size_t>(c)].p - pa, normal);
      weight += s > 0 ? 1.0 : (s < 0 ? -1.0 : 0.0);
    }
  }
  const bool terminal = atoms_[static_cast<std::size_t>(a)].nbrs.size() == 1 ||
                        atoms_[static_cast<std::size_t>(b)].nbrs.size() == 1;
  if (others == 0 || terminal || std::fabs(weight) < 1.0) return {};
  // A chain double bond with substituents on both ends on one side.
  if (atoms_[static_cast<std::size_t>(a)].labelled || atoms_[static_cast<std::size_t>(b)].labelled)
    return {};
  return weight > 0 ? normal : -1.0 * normal;
}

void SvgDrawing::clip(int a, int b, Vec* p, Vec* q) const {
  const Vec d = *q - *p;
  const double l = length(d);
  if (l <= 0) return;
  const Vec u = (1.0 / l) * d;
  auto radius = [&](int atom, Vec towards) {
    const AtomView& v = atoms_[static_cast<std::size_t>(atom)];
    if (!v.labelled) return 0.0;
    double r = 0.55 * font_ * (v.symbol.size() > 1 ? 1.2 : 1.0);
    // A bond leaving towards the hydrogens has to clear them too.
    if (v.hydrogens > 0 && std::fabs(towards.x) > 0.5 && ((towards.x < 0) == v.hydrogens_left))
      r = std::max(r, 0.55 * font_ * (v.symbol.size() + (v.hydrogens > 1 ? 1.6 : 1.0)));
    return std::min(r, 0.45 * l);
  };
  const double ra = radius(a, u), rb = radius(b, -1.0 * u);
  *p = *p + ra * u;
  *q = *q - rb * u;
}

void SvgDrawing::line(Vec p, Vec q, const char* extra) {
  out_ += "<line x1=\"" + number(p.x) + "\" y1=\"" + number(p.y) + "\" x2=\"" + number(q.x) +
          "\" y2=\"" + number(q.y) + "\"" + extra + "/>\n";
}

void SvgDrawing::draw_bond(int a, int b, int order, bool aromatic) {
  Vec p = atoms_[static_cast<std::size_t>(a)].p, q = atoms_[static_cast<std::size_t>(b)].p;
  const Vec full = q - p;
  const double l = length(full);
  if (l <= 0) return;
  const Vec u = (1.0 / l) * full;
  const Vec normal{-u.y, u.x};
  const double gap = std::max(0.16 * bond_px_, 2.5);
  int narrow = 0;
  const int mark = mark_of(a, b, &narrow);
  if (order == 1 && (mark == 1 || mark == 6 || mark == 4)) {
    draw_stereo_bond(narrow, narrow == a ? b : a);
    return;
  }
  out_ += "<g class=\"bond\" data-atoms=\"" + std::to_string(record_number(a)) + " " +
          std::to_string(record_number(b)) + "\" data-order=\"" + std::to_string(order) + "\">\n";
  if (order == 2 && mark == 3) {
    // Either cis or trans: the two lines cross.
    Vec p1 = p + (gap / 2) * normal, q1 = q + (gap / 2) * normal;
    Vec p2 = p - (gap / 2) * normal, q2 = q - (gap / 2) * normal;
    clip(a, b, &p1, &q1);
    clip(a, b, &p2, &q2);
    out_ += "<desc>either</desc>\n";
    line(p1, q2);
    line(p2, q1);
  } else if (order == 2 || order == 4 || (aromatic && order != 1 && order != 3)) {
    const Vec side = inner_side(a, b);
    const bool dashed = order == 4;
    if (side.x == 0.0 && side.y == 0.0) {
      Vec p1 = p + (gap / 2) * normal, q1 = q + (gap / 2) * normal;
      Vec p2 = p - (gap / 2) * normal, q2 = q - (gap / 2) * normal;
      clip(a, b, &p1, &q1);
      clip(a, b, &p2, &q2);
      line(p1, q1);
      line(p2, q2, dashed ? " stroke-dasharray=\"3,2\"" : "");
    } else {
      Vec p1 = p, q1 = q;
      clip(a, b, &p1, &q1);
      line(p1, q1);
      // Inner line: shifted inwards, shortened at unlabelled ends so that it
      // stays inside the ring corner.
      Vec p2 = p + gap * side, q2 = q + gap * side;
      clip(a, b, &p2, &q2);
      const double trim = 0.14 * l;
      if (!atoms_[static_cast<std::size_t>(a)].labelled) p2 = p2 + trim * u;
      if (!atoms_[static_cast<std::size_t>(b)].labelled) q2 = q2 - trim * u;
      line(p2, q2, dashed ? " stroke-dasharray=\"3,2\"" : "");
    }
  } else if (order == 3) {
    Vec p0 = p, q0 = q;
    clip(a, b, &p0, &q0);
    line(p0, q0);
    for (double s : {1.0, -1.0}) {
      Vec p1 = p + (s * gap) * normal, q1 = q + (s * gap) * normal;
      clip(a, b, &p1, &q1);
      line(p1, q1);
    }
  } else {
    Vec p0 = p, q0 = q;
    clip(a, b, &p0, &q0);
    line(p0, q0);
  }
  out_ += "</g>\n";
}

int SvgDrawing::mark_of(int a, int b, int* narrow) const {
  for (const SvgBondMark& m : options_.bondMarks) {
    if ((m.a == a && m.b == b) || (m.a == b && m.b == a)) {
      *narrow = m.a;
      return m.stereo;
    }
  }
  return 0;
}

bool SvgDrawing::draw_stereo_bond(int a, int b) {
  int narrow = 0;
  const int mark = mark_of(a, b, &narrow);
  Vec p = atoms_[static_cast<std::size_t>(a)].p, q = atoms_[static_cast<std::size_t>(b)].p;
  clip(a, b, &p, &q);
  const Vec d = q - p;
  const double l = length(d);
  if (l <= 0) return true;
  const Vec u = (1.0 / l) * d;
  const Vec normal{-u.y, u.x};
  const double half = std::max(0.14 * bond_px_, 2.0);  // half the wide end
  const char* kind = mark == 1 ? "wedge" : (mark == 6 ? "hash" : "wavy");
  out_ += "<g class=\"bond\" data-atoms=\"" + std::to_string(record_number(a)) + " " +
          std::to_string(record_number(b)) + "\" data-order=\"1\" data-stereo=\"" + kind + "\">\n";
  if (mark == 1) {
    const Vec q1 = q + half * normal, q2 = q - half * normal;
    out_ += "<polygon points=\"" + number(p.x) + "," + number(p.y) + " " + number(q1.x) + "," +
            number(q1.y) + " " + number(q2.x) + "," + number(q2.y) +
            "\" fill=\"#000000\" stroke-width=\"0.5\"/>\n";
  } else if (mark == 6) {
    const int dashes = std::max(4, static_cast<int>(l / 3.5));
    for (int i = 1; i <= dashes; ++i) {
      const double t = static_cast<double>(i) / dashes;
      const Vec c = p + (t * l) * u;
      line(c + (t * half) * normal, c - (t * half) * normal, " stroke-width=\"1\"");
    }
  } else {
    // Wavy: half circles of alternating sense along the bond.
    const int waves = std::max(3, static_cast<int>(l / 5.0));
    const double r = l / (2.0 * waves);
    std::string path = "M" + number(p.x) + "," + number(p.y);
    for (int i = 1; i <= 2 * waves; ++i) {
      const Vec c = p + (i * r) * u;
      path += " A" + number(r / 2) + "," + number(r / 2) + " 0 0," + (i % 2 ? "1 " : "0 ") +
              number(c.x) + "," + number(c.y);
    }
    out_ += "<path d=\"" + path + "\" fill=\"none\"/>\n";
  }
  out_ += "</g>\n";
  return true;
}

void SvgDrawing::draw_label(int a) {
  const AtomView& v = atoms_[static_cast<std::size_t>(a)];
  const int element = atomOf(ct_, a).element;
  const double char_w = 0.62 * font_;
  const double symbol_w = char_w * static_cast<double>(v.symbol.size());
  std::string h;
  if (v.hydrogens > 0) {
    h = "H";
    if (v.hydrogens > 1)
      h += "<tspan dy=\"" + number(0.3 * font_) + "\" font-size=\"" + number(0.7 * font_) + "\">" +
           std::to_string(v.hydrogens) + "</tspan><tspan dy=\"" + number(-0.3 * font_) +
           "\"></tspan>";
  }
  std::string charge;
  if (v.charge != 0 || v.radical) {
    std::string c;
    if (std::abs(v.charge) > 1) c += std::to_string(std::abs(v.charge));
    if (v.charge > 0) c += "+";
    if (v.charge < 0) c += "\xE2\x88\x92";  // minus sign
    if (v.radical) c += "\xE2\x80\xA2";     // bullet
    charge = "<tspan dy=\"" + number(-0.45 * font_) + "\" font-size=\"" + number(0.7 * font_) +
             "\">" + c + "</tspan>";
  }
  std::string mass;
  if (v.mass > 0) {
    mass = "<tspan dy=\"" + number(-0.45 * font_) + "\" font-size=\"" + number(0.7 * font_) +
           "\">" + std::to_string(v.mass) + "</tspan><tspan dy=\"" + number(0.45 * font_) +
           "\"></tspan>";
  }
  // The element symbol stays centred on the atom: text before it is anchored
  // at its left edge, text after it at its right edge.
  const double baseline = v.p.y + 0.35 * font_;
  out_ += "<g class=\"atom\" data-atom=\"" + std::to_string(record_number(a)) + "\" fill=\"" +
          colour_of(element) + "\">\n";
  out_ += "<rect x=\"" + number(v.p.x - symbol_w / 2 - 1) + "\" y=\"" +
          number(v.p.y - 0.5 * font_) + "\" width=\"" + number(symbol_w + 2) + "\" height=\"" +
          number(font_) + "\" fill=\"#ffffff\"/>\n";
  std::string text;
  if (v.hydrogens_left && !h.empty()) {
    text = "<text x=\"" + number(v.p.x + symbol_w / 2) + "\" y=\"" + number(baseline) +
           "\" text-anchor=\"end\">" + mass + h + escape_xml(v.symbol) + charge + "</text>\n";
  } else {
    text = "<text x=\"" + number(v.p.x - symbol_w / 2) + "\" y=\"" + number(baseline) +
           "\" text-anchor=\"start\">" + mass + escape_xml(v.symbol) + h + charge + "</text>\n";
  }
  out_ += text;
  out_ += "</g>\n";
}

std::string SvgDrawing::render() {
  out_.clear();
  const bool empty = ct_ == nullptr || xy_ == nullptr || ct_->nAtoms <= 0;
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
          number(options_.width) + "\" height=\"" + number(options_.height) + "\" viewBox=\"0 0 " +
          number(options_.width) + " " + number(options_.height) + "\">\n";
  if (!options_.title.empty()) out_ += "<title>" + escape_xml(options_.title) + "</title>\n";
  out_ += "<rect x=\"0\" y=\"0\" width=\"" + number(options_.width) + "\" height=\"" +
          number(options_.height) + "\" fill=\"#ffffff\"/>\n";
  if (empty) {
    out_ += "</svg>\n";
    return out_;
  }
  collect_atoms();
  fit();
  const int n = ct_->nAtoms;
  out_ += "<g stroke=\"#000000\" stroke-width=\"" + number(std::clamp(0.05 * bond_px_, 1.0, 2.5)) +
          "\" stroke-linecap=\"round\">\n";
  for (int a = 1; a <= n; ++a) {
    const CTAtom& atom = atomOf(ct_, a);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int b = atom.nbr[k];
      if (b <= a || b > n) continue;
      if (atoms_[static_cast<std::size_t>(a)].folded || atoms_[static_cast<std::size_t>(b)].folded)
        continue;
      draw_bond(a, b, atom.bondOrder[k], (atom.bondFlags[k] & kBondAromatic) != 0);
    }
  }
  out_ += "</g>\n";
  out_ += "<g font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" font-size=\"" +
          number(font_) + "\">\n";
  for (int a = 1; a <= n; ++a)
    if (atoms_[static_cast<std::size_t>(a)].labelled && !atoms_[static_cast<std::size_t>(a)].folded)
      draw_label(a);
  if (options_.atomNumbers) {
    for (int a = 1; a <= n; ++a) {
      const Vec p = atoms_[static_cast<std::size_t>(a)].p;
      out_ += "<text x=\"" + number(p.x + 0.3 * font_) + "\" y=\"" + number(p.y - 0.3 * font_) +
              "\" font-size=\"" + number(0.55 * font_) + "\" fill=\"#808080\">" +
              std::to_string(record_number(a)) + "</text>\n";
    }
  }
  out_ += "</g>\n";
  if (has_legend()) {
    out_ += "<text class=\"legend\" x=\"" + number(options_.width / 2) + "\" y=\"" +
            number(options_.height - options_.margin / 2 - 4) +
            "\" text-anchor=\"middle\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" "
            "font-size=\"12\" fill=\"#303030\">" +
            escape_xml(options_.title) + "</text>\n";
  }
  out_ += "</svg>\n";
  return out_;
}

}  // namespace

std::string writeSvg(const _CT* ct, const double* xy, const SvgOptions& options) {
  SvgDrawing drawing(ct, xy, options);
  return drawing.render();
}

bool writeSvgFile(const std::string& path, const _CT* ct, const double* xy,
                  const SvgOptions& options) {
  std::ofstream file(path);
  if (!file) return false;
  file << writeSvg(ct, xy, options);
  return static_cast<bool>(file);
}

}  // namespace Dravin::Cli
