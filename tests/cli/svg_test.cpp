// Tests of the SVG depiction writer: atom labels with hydrogens and charges on
// the right side, bond line counts, ring double bonds drawn inside the ring,
// and the fit into the picture.
#include "cli/formats/svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using Dravin::Cli::SvgOptions;
using Dravin::Cli::writeSvg;
using dravin_test::CTBuilder;

/// Plain text of every <text> element (tags stripped), in document order.
std::vector<std::string> label_texts(const std::string& svg) {
  std::vector<std::string> out;
  static const std::regex text_re("<text[^>]*>(.*?)</text>");
  static const std::regex tag_re("<[^>]*>");
  for (std::sregex_iterator it(svg.begin(), svg.end(), text_re), end; it != end; ++it)
    out.push_back(std::regex_replace((*it)[1].str(), tag_re, ""));
  return out;
}

struct Line {
  double x1, y1, x2, y2;
};

struct BondGroup {
  int a, b, order;
  std::vector<Line> lines;
};

std::vector<BondGroup> bond_groups(const std::string& svg) {
  std::vector<BondGroup> out;
  static const std::regex group_re(
      "<g class=\"bond\" data-atoms=\"(\\d+) (\\d+)\" "
      "data-order=\"(\\d+)\">\\n((?:<line[^>]*/>\\n)*)</g>");
  static const std::regex line_re(
      "<line x1=\"([-0-9.]+)\" y1=\"([-0-9.]+)\" x2=\"([-0-9.]+)\" y2=\"([-0-9.]+)\"");
  for (std::sregex_iterator it(svg.begin(), svg.end(), group_re), end; it != end; ++it) {
    BondGroup g{std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), {}};
    const std::string body = (*it)[4];
    for (std::sregex_iterator l(body.begin(), body.end(), line_re); l != end; ++l)
      g.lines.push_back(
          {std::stod((*l)[1]), std::stod((*l)[2]), std::stod((*l)[3]), std::stod((*l)[4])});
    out.push_back(g);
  }
  return out;
}

// ---------------------------------------------------------------------------

struct LabelCase {
  const char* name;
  int element;
  int charge;
  int hydrogens;
  bool hetero_right;  // the labelled atom lies right of its carbon neighbour
  const char* expected;
};

const LabelCase kLabelCases[] = {
    {"hydroxyl right of carbon", 8, 0, 1, true, "OH"},
    {"hydroxyl left of carbon", 8, 0, 1, false, "HO"},
    {"amino right", 7, 0, 2, true, "NH2"},
    {"amino left", 7, 0, 2, false, "H2N"},
    {"ammonium right", 7, 1, 3, true, "NH3+"},
    {"ammonium left", 7, 1, 3, false, "H3N+"},
    {"alkoxide", 8, -1, 0, true, "O\xE2\x88\x92"},
    {"chlorine", 17, 0, 0, false, "Cl"},
    {"thiol", 16, 0, 1, true, "SH"},
};

// Each case builds a two-atom table, so the numbers the builder hands back are 1 for the carbon
// and 2 for the heteroatom.
TEST(SvgWriter, HeteroatomLabelsWithHydrogensAndCharges) {
  for (const LabelCase& c : kLabelCases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    const int carbon = b.atom(6, 0, 3);
    const int hetero = b.atom(c.element, c.charge, c.hydrogens);
    b.bond(carbon, hetero);
    const _CT* ct = b.install();
    // The coordinates are x,y pairs in atom order: the carbon sits at the origin and the
    // heteroatom 1.5 units to its right or left, which decides which side of the symbol the
    // hydrogens go on.
    const double xy[] = {0.0, 0.0, c.hetero_right ? 1.5 : -1.5, 0.0};
    const std::vector<std::string> labels = label_texts(writeSvg(ct, xy));
    // The carbon has three implicit hydrogens and one neighbour, so it is expected to be drawn as
    // a bare line end with no text.
    ASSERT_EQ(labels.size(), 1u) << "only the heteroatom is labelled";
    EXPECT_EQ(labels[0], c.expected);
  }
}

TEST(SvgWriter, ExplicitHydrogensOnHeteroatomsJoinTheLabel) {
  // H3C-NH-H (one implicit, one explicit hydrogen on N) and a CH with an
  // explicit hydrogen: the hydrogen on nitrogen is folded into "NH2" with no
  // bond drawn to it; the one on carbon stays an atom of its own.
  CTBuilder b;
  // The atoms are numbered 1 to 5 in the order they are created here: methyl, nitrogen, the
  // hydrogen on nitrogen, the CH carbon and the hydrogen on carbon.
  const int methyl = b.atom(6, 0, 3), nitrogen = b.atom(7, 0, 1), h_on_n = b.atom(1);
  const int carbon = b.atom(6, 0, 2), h_on_c = b.atom(1);
  b.bond(methyl, nitrogen).bond(nitrogen, h_on_n).bond(methyl, carbon).bond(carbon, h_on_c);
  const _CT* ct = b.install();
  // Both explicit hydrogens get positions, although only the one on carbon is expected to be
  // drawn.
  const double xy[] = {0.0, 0.0, 1.5, 0.0, 2.2, 0.6, -0.8, 1.3, -0.8, 2.3};
  const std::string svg = writeSvg(ct, xy);
  const std::vector<std::string> labels = label_texts(svg);
  // There are exactly two labels: the nitrogen, whose one implicit and one explicit hydrogen count
  // together as two, and the lone hydrogen on carbon. Neither carbon is labelled.
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0], "NH2");
  EXPECT_EQ(labels[1], "H");
  for (const BondGroup& g : bond_groups(svg)) {
    EXPECT_FALSE(g.a == h_on_n || g.b == h_on_n) << "bond to the folded hydrogen drawn";
  }
  // Four bonds are in the table, and dropping the folded N-H leaves three drawn groups.
  EXPECT_EQ(bond_groups(svg).size(), 3u);
}

// A carbon with no neighbours has no lines to show where it is, so unlike chain carbons it gets a
// label, hydrogens included.
TEST(SvgWriter, IsolatedCarbonShowsItsHydrogens) {
  CTBuilder b;
  b.atom(6, 0, 4);
  const _CT* ct = b.install();
  const double xy[] = {0.0, 0.0};
  const std::vector<std::string> labels = label_texts(writeSvg(ct, xy));
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0], "CH4");
}

TEST(SvgWriter, ChargedCarbonIsLabelled) {
  CTBuilder b;
  // c2 has charge +1 and two hydrogens. The charge alone makes a bonded carbon labelled, giving
  // CH2+.
  const int c1 = b.atom(6, 0, 3), c2 = b.atom(6, 1, 2);
  b.bond(c1, c2);
  const _CT* ct = b.install();
  const double xy[] = {0.0, 0.0, 1.5, 0.0};
  const std::vector<std::string> labels = label_texts(writeSvg(ct, xy));
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0], "CH2+");
}

struct LineCountCase {
  int order;
  std::size_t lines;
};

TEST(SvgWriter, BondOrdersGiveOneTwoThreeLines) {
  const LineCountCase cases[] = {{1, 1}, {2, 2}, {3, 3}};
  for (const LineCountCase& c : cases) {
    SCOPED_TRACE(c.order);
    CTBuilder b;
    // Four carbons form a zig-zag and only the middle bond a2-a3 takes the tested order. The outer
    // single bonds give the one-line groups the middle group is compared against.
    const int a1 = b.atom(6), a2 = b.atom(6), a3 = b.atom(6), a4 = b.atom(6);
    b.bond(a1, a2).bond(a2, a3, c.order).bond(a3, a4);
    const _CT* ct = b.install();
    const double xy[] = {0.0, 0.0, 1.3, 0.75, 2.6, 0.0, 3.9, 0.75};
    const std::vector<BondGroup> groups = bond_groups(writeSvg(ct, xy));
    ASSERT_EQ(groups.size(), 3u);
    for (const BondGroup& g : groups) {
      // Atom numbers start at 1, so the middle bond joins 2 and 3. The check only matches when the
      // writer lists them in the order 2 3.
      const bool middle = (g.a == 2 && g.b == 3);
      EXPECT_EQ(g.lines.size(), middle ? c.lines : 1u) << g.a << "-" << g.b;
      if (middle) {
        EXPECT_EQ(g.order, c.order);
      }
    }
  }
}

TEST(SvgWriter, RingDoubleBondsAreDrawnInsideTheRing) {
  CTBuilder b;
  // chain returns the first atom number of six bonded carbons. Closing bond 6-1 below turns the
  // chain into a ring.
  const int first = b.chain(6, 6);
  b.bond(first + 5, first);
  // Bonds 1=2, 3=4 and 5=6 already exist, so giving them order 2 must update them rather than add
  // new ones; six groups are expected, not nine.
  for (int i = 0; i < 6; i += 2) b.bond(first + i, first + i + 1, 2);
  const _CT* ct = b.install();
  double xy[12];
  // The atoms lie on a circle of radius 1.5 in 60-degree steps around the origin. For example, i=1
  // gives (0.75, 1.299).
  for (int i = 0; i < 6; ++i) {
    xy[2 * i] = 1.5 * std::cos(i * 3.14159265358979 / 3);
    xy[2 * i + 1] = 1.5 * std::sin(i * 3.14159265358979 / 3);
  }
  SvgOptions options;
  const std::vector<BondGroup> groups = bond_groups(writeSvg(ct, xy, options));
  ASSERT_EQ(groups.size(), 6u);
  const double cx = options.width / 2, cy = options.height / 2;  // ring centre, centred
  int doubles = 0;
  for (const BondGroup& g : groups) {
    if (g.order != 2) {
      EXPECT_EQ(g.lines.size(), 1u);
      continue;
    }
    ++doubles;
    ASSERT_EQ(g.lines.size(), 2u);
    // This measures how far a line's midpoint lies from the ring centre in picture coordinates.
    auto centre_distance = [&](const Line& l) {
      return std::hypot((l.x1 + l.x2) / 2 - cx, (l.y1 + l.y2) / 2 - cy);
    };
    // The writer is expected to emit each double bond's main line first and its offset line
    // second.
    EXPECT_LT(centre_distance(g.lines[1]), centre_distance(g.lines[0]))
        << "second line of " << g.a << "=" << g.b << " lies outside the ring";
    // The inner line is the shorter one.
    EXPECT_LT(std::hypot(g.lines[1].x2 - g.lines[1].x1, g.lines[1].y2 - g.lines[1].y1),
              std::hypot(g.lines[0].x2 - g.lines[0].x1, g.lines[0].y2 - g.lines[0].y1));
  }
  EXPECT_EQ(doubles, 3);
}

TEST(SvgWriter, DrawingFitsThePicture) {
  // A long zig-zag chain far from the origin, much wider than the picture.
  CTBuilder b;
  b.chain(6, 40);
  const _CT* ct = b.install();
  std::vector<double> xy;
  // x runs from 1000 to 1050.7 (39 steps of 1.3) and y alternates between -500 and -499.25, so the
  // writer must both shift and shrink the drawing.
  for (int i = 0; i < 40; ++i) {
    xy.push_back(1000.0 + 1.3 * i);
    xy.push_back(-500.0 + (i % 2) * 0.75);
  }
  SvgOptions options;
  options.width = 300;
  options.height = 200;
  const std::vector<BondGroup> groups = bond_groups(writeSvg(ct, xy.data(), options));
  // Forty atoms in a chain give 39 bonds.
  ASSERT_EQ(groups.size(), 39u);
  for (const BondGroup& g : groups) {
    for (const Line& l : g.lines) {
      for (double x : {l.x1, l.x2}) {
        // x must stay within the margins on both sides, up to a tiny tolerance. y is only required
        // to stay inside the picture.
        EXPECT_GE(x, options.margin - 1e-6);
        EXPECT_LE(x, options.width - options.margin + 1e-6);
      }
      for (double y : {l.y1, l.y2}) {
        EXPECT_GE(y, 0.0);
        EXPECT_LE(y, options.height);
      }
    }
  }
}

TEST(SvgWriter, SmallMoleculeIsNotBlownUp) {
  CTBuilder b;
  b.chain(6, 2);
  const _CT* ct = b.install();
  // A single bond of 1.5 units would grow to fill the whole picture if scaling were unlimited.
  const double xy[] = {0.0, 0.0, 1.5, 0.0};
  SvgOptions options;
  const std::vector<BondGroup> groups = bond_groups(writeSvg(ct, xy, options));
  ASSERT_EQ(groups.size(), 1u);
  const Line& l = groups[0].lines[0];
  // The drawn length equals options.maxBondLength, so the cap, not the picture size, set the
  // scale.
  EXPECT_NEAR(std::hypot(l.x2 - l.x1, l.y2 - l.y1), options.maxBondLength, 1e-6);
}

TEST(SvgWriter, YAxisPointsUp) {
  CTBuilder b;
  b.atom(8, 0, 1);
  b.atom(7, 0, 2);
  b.bond(1, 2);
  const _CT* ct = b.install();
  // In SVG y grows downwards, so the oxygen placed above the nitrogen must end up with the smaller
  // y value.
  const double xy[] = {0.0, 2.0, 0.0, 0.0};  // oxygen above nitrogen
  const std::string svg = writeSvg(ct, xy);
  // This captures a one-digit atom number and the y of the first rect inside that atom's element.
  static const std::regex atom_re(
      "data-atom=\"(\\d)\"[^>]*>\\n<rect x=\"[-0-9.]+\" y=\"([-0-9.]+)\"");
  // The vector has three slots so atom numbers 1 and 2 index it directly; slot 0 stays unused.
  std::vector<double> y(3, 0.0);
  for (std::sregex_iterator it(svg.begin(), svg.end(), atom_re), end; it != end; ++it)
    y[static_cast<std::size_t>(std::stoi((*it)[1]))] = std::stod((*it)[2]);
  EXPECT_LT(y[1], y[2]);
}

TEST(SvgWriter, EmptyInputGivesAnEmptyPicture) {
  // A null table with null coordinates must still produce a complete svg element, with no lines in
  // it.
  const std::string svg = writeSvg(nullptr, nullptr);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  EXPECT_EQ(svg.find("<line"), std::string::npos);
}

TEST(SvgWriter, TitleIsEscaped) {
  CTBuilder b;
  b.atom(6, 0, 4);
  const _CT* ct = b.install();
  const double xy[] = {0.0, 0.0};
  SvgOptions options;
  // The title contains each of the three characters that must be turned into entities.
  options.title = "A<B & \"C\"";
  const std::string svg = writeSvg(ct, xy, options);
  EXPECT_NE(svg.find("<title>A&lt;B &amp; &quot;C&quot;</title>"), std::string::npos);
}

}  // namespace

// Stereo marks: a solid wedge is a triangle whose tip is the stereo centre, a
// hashed wedge a row of strokes widening away from it, an either bond a wavy
// path, an either double bond two crossing lines; a hydrogen on a heteroatom
// whose bond is a wedge stays an atom instead of joining the label.
TEST(SvgWriter, StereoMarksAreDrawnFromTheCentre) {
  struct MarkCase {
    const char* name;
    int order;
    int stereo;
    const char* kind;  // data-stereo value; "" for none
  };
  // Each stereo code is paired with the data-stereo value the writer must emit. The double-bond
  // case expects no data-stereo at all.
  const MarkCase cases[] = {{"solid wedge", 1, 1, "wedge"},
                            {"hashed wedge", 1, 6, "hash"},
                            {"wavy", 1, 4, "wavy"},
                            {"crossed double bond", 2, 3, ""}};
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    const int a1 = b.atom(6), a2 = b.atom(6), a3 = b.atom(6), a4 = b.atom(6);
    b.bond(a1, a2).bond(a2, a3, c.order).bond(a3, a4);
    const _CT* ct = b.install();
    const double xy[] = {0.0, 0.0, 1.3, 0.75, 2.6, 0.0, 3.9, 0.75};
    SvgOptions options;
    // A bondMarks entry holds the first atom, the second atom and the stereo code. The wedge check
    // below expects the narrow end at the first atom, atom 2.
    options.bondMarks.push_back({a2, a3, c.stereo});
    const std::string svg = writeSvg(ct, xy, options);
    if (c.order == 1) {
      // Stereo groups carry an extra data-stereo attribute, which bond_groups' pattern does not
      // allow, so the group's opening text is searched for directly.
      const std::string head =
          "<g class=\"bond\" data-atoms=\"2 3\" data-order=\"1\" data-stereo=\"" +
          std::string(c.kind) + "\">";
      ASSERT_NE(svg.find(head), std::string::npos) << svg;
      if (c.stereo == 1) {
        // The first polygon point is the narrow end, at atom 2.
        static const std::regex polygon_re("<polygon points=\"([-0-9.]+),([-0-9.]+) ");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(svg, m, polygon_re));
        // Atom 2's position is read as the second endpoint of the plain 1-2 bond line. The carbons
        // are unlabelled, so the line ends exactly at the atom.
        static const std::regex atom2_re(
            "data-atoms=\"1 2\" data-order=\"1\">\\n<line x1=\"[-0-9.]+\" "
            "y1=\"[-0-9.]+\" x2=\"([-0-9.]+)\" y2=\"([-0-9.]+)\"");
        std::smatch end;
        ASSERT_TRUE(std::regex_search(svg, end, atom2_re));
        EXPECT_NEAR(std::stod(m[1]), std::stod(end[1]), 0.01);
        EXPECT_NEAR(std::stod(m[2]), std::stod(end[2]), 0.01);
      }
      if (c.stereo == 6) {
        // Strokes widen from the centre outwards.
        const std::size_t at = svg.find(head);
        // Taking the text only up to the group's closing tag keeps strokes from other bonds out of
        // the count.
        const std::string body = svg.substr(at, svg.find("</g>", at) - at);
        static const std::regex line_re(
            "<line x1=\"([-0-9.]+)\" y1=\"([-0-9.]+)\" x2=\"([-0-9.]+)\" y2=\"([-0-9.]+)\"");
        double last = 0.0;
        int strokes = 0;
        // Each stroke must be longer than the one before, starting from 0, so the strokes must be
        // listed from the centre outwards.
        for (std::sregex_iterator l(body.begin(), body.end(), line_re), e; l != e; ++l) {
          const double w = std::hypot(std::stod((*l)[3]) - std::stod((*l)[1]),
                                      std::stod((*l)[4]) - std::stod((*l)[2]));
          EXPECT_GT(w, last);
          last = w;
          ++strokes;
        }
        EXPECT_GE(strokes, 4);
      }
    } else {
      // The crossed double bond is marked by a desc element and carries no data-stereo anywhere.
      EXPECT_NE(svg.find("<desc>either</desc>"), std::string::npos);
      EXPECT_EQ(svg.find("data-stereo"), std::string::npos);
    }
  }

  // A wedge to the hydrogen of a stereogenic ammonium nitrogen.
  CTBuilder b;
  // The positively charged nitrogen has no implicit hydrogens and four neighbours. The atoms are
  // numbered 1 to 5: methyl, nitrogen, hydrogen, ethyl, propyl.
  const int methyl = b.atom(6, 0, 3), nitrogen = b.atom(7, 1, 0), h_on_n = b.atom(1);
  const int ethyl = b.atom(6, 0, 3), propyl = b.atom(6, 0, 3);
  b.bond(methyl, nitrogen).bond(nitrogen, h_on_n).bond(nitrogen, ethyl).bond(nitrogen, propyl);
  const _CT* ct = b.install();
  // The nitrogen sits at the origin, with the hydrogen straight below it and the three carbons at
  // the other three directions.
  const double xy[] = {-1.3, 0.75, 0.0, 0.0, 0.0, -1.5, 1.3, 0.75, 0.0, 1.5};
  SvgOptions options;
  options.bondMarks.push_back({nitrogen, h_on_n, 1});
  const std::string svg = writeSvg(ct, xy, options);
  // The wedged hydrogen must stay a separate atom, so bond 2-3 is drawn as a wedge instead of
  // being folded into the label.
  EXPECT_NE(svg.find("data-atoms=\"2 3\" data-order=\"1\" data-stereo=\"wedge\""),
            std::string::npos);
}
