// Stereo perception: the stereo table from CT descriptors, from 3D coordinates
// and from 2D wedges, precedence on conflicts, the small-ring cis rule, the
// missing-descriptor warnings and high-coordination centres.
#include "dravin/prep/stereo.h"
#include "dravin/plugin/release.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::CTBuilder;
using dravin_test::MessageCapture;

const std::string kCollision3D =
    "WARNING clcster3(): Collision of implicit stereo descriptor and 3D coordinates at atom 1\n";
const std::string kDescriptorWins3D =
    "                    atomic stereo descriptor overrides 3D-configuration\n";
const std::string kCoordinatesWin3D =
    "                    3D-configuration overrides atomic stereo descriptor\n";
const std::string kCollision2D =
    "WARNING clcster2(): Collision of wedge symbol and stereo descriptor at atom 1\n";
const std::string kWedgeWins = "                    Wedge symbol overrides the stereo descriptor\n";
const std::string kDescriptorWins2D =
    "                    Stereo descriptor overrides the wedge symbol\n";
const std::string kSuspicious = "                    (wedge symbol(s) looking suspicious)\n";

/// Releases coordinates, preparation arrays, CT and switches after each test.
class Stereo : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageCapture quiet;
    loadStandardValues();
    resetPrepState();
  }
  void TearDown() override {
    Dravin::release_molecule_state();
    resetPrepState();
  }

  /// Reads a SMILES text into currentCT; fails the test when refused.
  static void readSmiles(const char* smiles) {
    MessageCapture quiet;
    ASSERT_EQ(smilesct(smiles), 2) << smiles;
  }

  /// Bond and ring lists, then the full preparation.
  static void prepare() {
    buildBondList();
    perceiveRings(1);
    prepareGeometry();
  }

  static int* row(int n) { return stereoTable + kStereoRow * n; }

  static std::uint32_t bondBits(int a, int b) {
    const int place = neighbourPlace(currentCT, a, b);
    return place < 0 ? 0u : atomOf(currentCT, a).bondFlags[place];
  }

  static void set3D(const std::vector<std::array<double, 3>>& xyz) {
    coords3D = static_cast<double*>(Malloc(sizeof(double) * 3 * xyz.size()));
    for (std::size_t i = 0; i < xyz.size(); ++i) {
      for (int k = 0; k < 3; ++k) coords3D[3 * i + k] = xyz[i][static_cast<std::size_t>(k)];
    }
  }

  static void set2D(const std::vector<std::array<double, 2>>& xy) {
    coords2D = static_cast<double*>(Malloc(sizeof(double) * 2 * xy.size()));
    for (std::size_t i = 0; i < xy.size(); ++i) {
      coords2D[2 * i] = xy[i][0];
      coords2D[2 * i + 1] = xy[i][1];
    }
  }

  /// A carbon (atom 1) bonded to atoms of `elements` (2, 3, ...), implicit
  /// hydrogens completed.
  void buildCentre(std::vector<int> elements) {
    builder_ = std::make_unique<CTBuilder>();
    const int c = builder_->atom(6);
    for (int e : elements) builder_->bond(c, builder_->atom(e));
    builder_->fillHydrogens(1);
    builder_->install();
    completeCT(currentCT);
  }

  /// Every ordered neighbour triple of `centre` carries the sign that an
  /// ideal tetrahedron of the centre's configuration gives its triple product.
  void expectSignsAgreeWithParity(int centre, int parity) {
    std::vector<int> nb;
    for (int k = 0; k < 6 && atomOf(currentCT, centre).nbr[k] != 0; ++k)
      nb.push_back(atomOf(currentCT, centre).nbr[k]);
    std::sort(nb.begin(), nb.end());
    // Corners of a tetrahedron around the origin with det(v1, v2, v3) > 0;
    // parity +1 needs the negative sense, so two corners swap.
    std::array<std::array<double, 3>, 4> v = {{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}};
    auto det3 = [](const std::array<double, 3>& a, const std::array<double, 3>& b,
                   const std::array<double, 3>& c) {
      return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
    };
    if (det3(v[0], v[1], v[2]) < 0) std::swap(v[0], v[1]);
    if (parity > 0) std::swap(v[0], v[1]);
    const std::size_t m = nb.size();
    for (std::size_t x = 0; x < m; ++x)
      for (std::size_t y = 0; y < m; ++y)
        for (std::size_t z = 0; z < m; ++z) {
          if (x == y || y == z || x == z) continue;
          const int expected = det3(v[x], v[y], v[z]) > 0 ? 1 : -1;
          EXPECT_EQ(stereoSign(centre, nb[x], nb[y], nb[z]), expected)
              << "triple " << nb[x] << "," << nb[y] << "," << nb[z];
        }
  }

  /// CHFClBr: carbon 1, F 2, Cl 3, Br 4, one implicit hydrogen.
  void buildHalomethane() { buildCentre({9, 17, 35}); }

  std::unique_ptr<CTBuilder> builder_;
};

// ---------------------------------------------------------------------------
// Descriptors only.

TEST_F(Stereo, TableCopiesDescriptorsWithoutCoordinates) {
  // (2S)-butan-2-ol written twice with opposite senses, and a trans alkene.
  struct Case {
    const char* smiles;
    int centre;
  };
  const Case cases[] = {{"C[C@H](O)CC", 2}, {"C[C@@H](O)CC", 2}, {"O[C@@](F)(Cl)Br", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    readSmiles(c.smiles);
    const int parity = atomOf(currentCT, c.centre).stereoParity;
    ASSERT_NE(parity, 0);
    MessageCapture capture;
    prepare();
    std::vector<int> nb;
    for (int k = 0; k < 6 && atomOf(currentCT, c.centre).nbr[k] != 0; ++k) {
      nb.push_back(atomOf(currentCT, c.centre).nbr[k]);
    }
    std::sort(nb.begin(), nb.end());
    EXPECT_EQ(row(c.centre)[0], parity);
    for (int k = 0; k < 6; ++k) {
      const int expected = k < static_cast<int>(nb.size()) ? nb[static_cast<std::size_t>(k)] : 0;
      EXPECT_EQ(row(c.centre)[k + 1], expected) << "reference " << k;
    }
    expectSignsAgreeWithParity(c.centre, parity);
    EXPECT_FALSE(capture.contains("clcster")) << capture.text();
    EXPECT_FALSE(capture.contains("Stereo atom")) << capture.text();
  }
}

TEST_F(Stereo, CisTransMarksSurviveWithoutCoordinates) {
  readSmiles("F/C=C/F");
  prepare();
  EXPECT_EQ(bondBits(2, 3) & (kBondCis | kBondTrans), kBondTrans);
  EXPECT_EQ(bondBits(3, 2) & (kBondCis | kBondTrans), kBondTrans);
  EXPECT_EQ(bondBits(2, 3) & kBondDescriptorReset, 0u);
}

TEST_F(Stereo, TerminalAndLinearAtomsLoseTheirParity) {
  readSmiles("CC#N");
  atomOf(currentCT, 2).stereoParity = 1;   // linear carbon
  atomOf(currentCT, 3).stereoParity = -1;  // terminal nitrogen
  prepare();
  EXPECT_EQ(atomOf(currentCT, 2).stereoParity, 0);
  EXPECT_EQ(atomOf(currentCT, 3).stereoParity, 0);
  EXPECT_EQ(row(2)[0], 0);
  EXPECT_EQ(row(2)[1], 0);
}

// ---------------------------------------------------------------------------
// Missing descriptors.

TEST_F(Stereo, MissingDescriptorWarnings) {
  struct Case {
    const char* name;
    const char* smiles;
    std::vector<int> warned;
  };
  const Case cases[] = {
      {"butan-2-ol", "CC(O)CC", {2}},
      {"described butan-2-ol", "C[C@H](O)CC", {}},
      {"isopropanol, equal methyls", "CC(C)O", {}},
      {"tertiary amine", "CCN(C)CCC", {}},
      {"quaternary ammonium", "C[N+](CC)(CCC)CCCC", {2}},
      {"N-methylpiperidine ring nitrogen", "CN1CCCCC1", {}},
      {"camphor bridgeheads", "CC1(C)C2CCC1(C)C(=O)C2", {}},
      {"methyl sulfoxide with two groups", "CCS(=O)C", {3}},
      {"planar carbon", "CC(=O)CC", {}},
      {"two hydrogens", "CCO", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readSmiles(c.smiles);
    MessageCapture capture;
    prepare();
    std::string expected;
    for (int n : c.warned) {
      expected +=
          "WARNING initster(): Stereo atom " + std::to_string(n) + " without stereo descriptor\n";
    }
    std::string got;
    std::size_t at = 0;
    const std::string head = "WARNING initster(): Stereo atom ";
    while ((at = capture.text().find(head, at)) != std::string::npos) {
      const std::size_t end = capture.text().find('\n', at);
      got += capture.text().substr(at, end - at + 1);
      at = end;
    }
    EXPECT_EQ(got, expected);
  }
}

// ---------------------------------------------------------------------------
// Small-ring rule.

struct RingCase {
  const char* name;
  int size;
  int methylOn;  ///< atom 1 is a methyl on the first (1) or second (2) atom of the double bond
  std::uint32_t given;     ///< descriptor on the ring double bond
  std::uint32_t expected;  ///< descriptor afterwards
  bool reset;              ///< bit 19 set
  bool error;              ///< the reset error is reported
};

TEST_F(Stereo, SmallRingDoubleBonds) {
  const RingCase cases[] = {
      {"trans-cycloheptene is reset to cis", 7, 0, kBondTrans, kBondCis, true, true},
      {"cis-cycloheptene stays", 7, 0, kBondCis, kBondCis, false, false},
      {"trans-cyclooctene keeps its descriptor", 8, 0, kBondTrans, kBondTrans, false, false},
      {"undescribed cyclooctene becomes cis", 8, 0, 0, kBondCis, true, false},
      {"undescribed cyclohexene becomes cis", 6, 0, 0, kBondCis, true, false},
      {"nine-membered ring is left alone", 9, 0, kBondTrans, kBondTrans, false, false},
      {"undescribed nine-membered ring", 9, 0, 0, 0, false, false},
      // With a methyl numbered first, the reference atom at the near end is
      // the methyl: "cis" methyl/far ring atom means the ring is trans.
      {"1-methylcycloheptene, ring trans via methyl", 7, 1, kBondCis, kBondTrans, true, true},
      {"1-methylcycloheptene, ring cis via methyl", 7, 1, kBondTrans, kBondTrans, false, false},
      {"1-methylcyclohexene undescribed", 6, 1, 0, kBondTrans, true, false},
      {"methyl at the far end, ring trans", 7, 2, kBondCis, kBondTrans, true, true},
      {"methyl at the far end, ring cis", 7, 2, kBondTrans, kBondTrans, false, false},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTBuilder b;
    const int methyl = c.methylOn != 0 ? b.atom(6) : 0;
    const int first = b.chain(6, c.size);
    const int second = first + 1;
    b.bond(first, second, 2);  // raises the chain bond to a double bond
    b.bond(first + c.size - 1, first);
    if (c.methylOn != 0) b.bond(methyl, c.methylOn == 1 ? first : second);
    b.fillHydrogens(1);
    b.install();
    completeCT(currentCT);
    if (c.given != 0) orBondFlags(first, second, c.given);
    MessageCapture capture;
    prepare();
    EXPECT_EQ(bondBits(first, second) & (kBondCis | kBondTrans), c.expected);
    EXPECT_EQ(bondBits(second, first) & (kBondCis | kBondTrans), c.expected);
    EXPECT_EQ((bondBits(first, second) & kBondDescriptorReset) != 0, c.reset);
    const std::string error =
        "ERROR initster(): Resetting a trans double bond in a small ring to cis: " +
        std::to_string(first) + "-" + std::to_string(second) + "\n";
    EXPECT_EQ(capture.contains(error), c.error) << capture.text();
  }
}

// ---------------------------------------------------------------------------
// 3D coordinates.

struct Case3D {
  const char* name;
  int given;     ///< CT parity before preparation
  double br_z;   ///< z of bromine: +1.5 gives V > 0 (parity -1)
  int wins3D;    ///< stereo3DWins
  int expected;  ///< table parity afterwards
  bool collision;
};

TEST_F(Stereo, TetrahedralParityFrom3D) {
  // F (1.5,0,0), Cl (0,1.5,0), Br (0,0,+-1.5) around the carbon at the
  // origin: V = F x Cl . Br has the sign of Br's z.
  const Case3D cases[] = {
      {"no descriptor: taken from coordinates", 0, 1.5, 0, -1, false},
      {"mirror image", 0, -1.5, 0, 1, false},
      {"agreeing descriptor", -1, 1.5, 0, -1, false},
      {"conflict: descriptor wins", 1, 1.5, 0, 1, true},
      {"conflict: coordinates win with the switch", 1, 1.5, 1, -1, true},
      {"flat centre decides nothing", 1, 0.02, 0, 1, false},
  };
  for (const Case3D& c : cases) {
    SCOPED_TRACE(c.name);
    buildHalomethane();
    atomOf(currentCT, 1).stereoParity = c.given;
    set3D({{0, 0, 0}, {1.5, 0, 0}, {0, 1.5, 0}, {0, 0, c.br_z}});
    stereo3DWins = c.wins3D;
    MessageCapture capture;
    prepare();
    EXPECT_EQ(row(1)[0], c.expected);
    EXPECT_EQ(atomOf(currentCT, 1).stereoParity, c.expected);
    EXPECT_EQ(capture.contains(kCollision3D), c.collision) << capture.text();
    if (c.collision) {
      EXPECT_TRUE(
          capture.contains(kCollision3D + (c.wins3D ? kCoordinatesWin3D : kDescriptorWins3D)));
    }
    EXPECT_FALSE(capture.contains("without stereo descriptor") && c.expected != 0);
    std::free(coords3D);
    coords3D = nullptr;
    resetPrepState();
  }
}

TEST_F(Stereo, NonCentresLoseParityUnlessKeptBySwitch) {
  // Propan-2-ol's CH carries two equal methyls and is outside rings.
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    readSmiles("CC(C)O");
    atomOf(currentCT, 2).stereoParity = 1;
    set3D({{-1.2, -0.7, 0}, {0, 0, 0}, {1.2, -0.7, 0}, {0, 1.4, 0.3}});
    keepAllStereo = keep;
    prepare();
    EXPECT_EQ(row(2)[0], keep ? 1 : 0);
    std::free(coords3D);
    coords3D = nullptr;
    resetPrepState();
  }
}

TEST_F(Stereo, DoubleBondsFrom3D) {
  struct Case {
    const char* name;
    double f4_y;
    std::uint32_t expected;
  };
  const Case cases[] = {{"trans", -1.0, kBondTrans}, {"cis", 1.0, kBondCis}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The CT says cis; the coordinates decide.
    readSmiles("F/C=C\\F");
    ASSERT_EQ(bondBits(2, 3) & (kBondCis | kBondTrans), kBondCis);
    set3D({{-1.0, 1.0, 0}, {0, 0, 0}, {1.33, 0, 0}, {2.33, c.f4_y, 0}});
    prepare();
    EXPECT_EQ(bondBits(2, 3) & (kBondCis | kBondTrans), c.expected);
    EXPECT_EQ(bondBits(3, 2) & (kBondCis | kBondTrans), c.expected);
    std::free(coords3D);
    coords3D = nullptr;
  }
}

TEST_F(Stereo, EquivalentSubstituentsGiveNoDoubleBondMark) {
  readSmiles("CC(C)=CC");
  set3D({{-1, 1, 0}, {0, 0, 0}, {-1, -1, 0}, {1.33, 0, 0}, {2.33, 1, 0}});
  prepare();
  EXPECT_EQ(bondBits(2, 4) & (kBondCis | kBondTrans), 0u);
}

// ---------------------------------------------------------------------------
// 2D coordinates with wedges.

struct Case2D {
  const char* name;
  int given;              ///< CT parity
  std::uint32_t wedge;    ///< wedge bits on C1's side of the C1-F2 bond
  std::uint32_t reverse;  ///< wedge bits on F2's side
  int descriptorWins;
  int expected;
  std::vector<std::string> messages;  ///< in this order, contiguous
};

TEST_F(Stereo, TetrahedralParityFromWedges) {
  // Carbon at the origin, F, Cl, Br at 120 degrees. F lifted towards the
  // viewer matches the 3D case with V > 0, so an up wedge gives -1.
  const std::string basis =
      "WARNING clcster2(): Wedge symbol(s) pointing with basis to the stereo center 1\n";
  const std::string direction = "WARNING clcster2(): Trying to give a direction to bond 1-2\n";
  const Case2D cases[] = {
      {"up wedge", 0, 0x20, 0, 0, -1, {}},
      {"down wedge", 0, 0x40, 0, 0, 1, {}},
      {"agreeing descriptor", -1, 0x20, 0, 0, -1, {}},
      {"conflict: wedge wins", 1, 0x20, 0, 0, -1, {kCollision2D, kWedgeWins}},
      {"conflict: descriptor wins by switch", 1, 0x20, 0, 1, 1, {kCollision2D, kDescriptorWins2D}},
      // A wedge drawn with its wide end at the carbon puts the carbon above
      // fluorine: fluorine is below, as with a down wedge from the carbon.
      {"wedge pointing with its basis", 0, 0, 0x20, 0, 1, {basis}},
      {"suspicious wedge loses",
       -1,
       0,
       0x20,
       0,
       -1,
       {basis, kCollision2D, kDescriptorWins2D, kSuspicious}},
      {"wedge on both ends", 0, 0x20, 0x20, 0, -1, {direction}},
  };
  for (const Case2D& c : cases) {
    SCOPED_TRACE(c.name);
    buildHalomethane();
    atomOf(currentCT, 1).stereoParity = c.given;
    if (c.wedge) orBondFlagsOneSided(1, 2, c.wedge);
    if (c.reverse) orBondFlagsOneSided(2, 1, c.reverse);
    set2D({{0, 0}, {1, 0}, {-0.5, 0.866}, {-0.5, -0.866}});
    stereoDescriptorWins = c.descriptorWins;
    MessageCapture capture;
    prepare();
    EXPECT_EQ(row(1)[0], c.expected);
    std::string expected;
    for (const std::string& m : c.messages) expected += m;
    if (expected.empty()) {
      EXPECT_FALSE(capture.contains("clcster2")) << capture.text();
    } else {
      EXPECT_TRUE(capture.contains(expected)) << capture.text();
    }
    if (c.messages.size() == 2) {
      EXPECT_FALSE(capture.contains(kSuspicious));
    }
    std::free(coords2D);
    coords2D = nullptr;
    resetPrepState();
  }
}

TEST_F(Stereo, WedgeAndCoordinatesAgreeOnHandedness) {
  // The same molecule seen in 3D (F raised) and drawn with an up wedge on F
  // must give one parity, for both placements of Cl and Br.
  for (double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign);
    buildHalomethane();
    set3D({{0, 0, 0}, {1, 0, 0.8}, {-0.5, sign * 0.866, -0.3}, {-0.5, -sign * 0.866, -0.3}});
    prepare();
    const int from3D = row(1)[0];
    std::free(coords3D);
    coords3D = nullptr;

    buildHalomethane();
    orBondFlagsOneSided(1, 2, 0x20);
    set2D({{0, 0}, {1, 0}, {-0.5, sign * 0.866}, {-0.5, -sign * 0.866}});
    prepare();
    EXPECT_NE(from3D, 0);
    EXPECT_EQ(row(1)[0], from3D);
    std::free(coords2D);
    coords2D = nullptr;
  }
}

TEST_F(Stereo, DegenerateDrawingsAreRepairedOrRefused) {
  struct Case {
    const char* name;
    std::vector<int> ligands;  ///< elements of atoms 2, 3, ...
    std::vector<std::array<double, 2>> xy;
    std::vector<std::pair<int, std::uint32_t>> wedges;  ///< from atom 1
    bool decided;
    std::string message;
  };
  const Case cases[] = {
      // T-shape: F and Cl on one line through the carbon, Br wedged below.
      {"T-shape",
       {9, 17, 35},
       {{0, 0}, {-1, 0}, {1, 0}, {0, -1}},
       {{4, 0x20}},
       true,
       "WARNING clcster2(): Trying to correct by moving the central atom 1\n"},
      // Cl, Br and a flat hydrogen on one line: only the hydrogen's place is
      // in doubt, so it is read as implicit.
      {"flat explicit hydrogen",
       {9, 17, 35, 1},
       {{0, 0}, {1, 0}, {-1, 1}, {-1, -1}, {-1, 0}},
       {{2, 0x20}},
       true,
       "WARNING clcster2(): Trying to ignore H-atom 5 at stereo center 1\n"},
      // Two adjacent up wedges of a square cross: the ligands are coplanar
      // and the triples through the centre disagree.
      {"two adjacent up wedges",
       {9, 17, 35, 53},
       {{0, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}},
       {{2, 0x20}, {3, 0x20}},
       false,
       "ERROR clcster2(): Ambiguous configuration of ligands at stereo center 1\n"},
      // Three flat ligands on one line through the centre.
      {"no volume",
       {9, 17, 35, 53},
       {{0, 0}, {0, 1}, {-1, 0}, {1, 0}, {-2, 0}},
       {{2, 0x20}},
       false,
       "ERROR clcster2(): The 4 ligands at atom 1 don't span up a volume\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    buildCentre(c.ligands);
    for (const auto& [to, bits] : c.wedges) orBondFlagsOneSided(1, to, bits);
    set2D(c.xy);
    MessageCapture capture;
    prepare();
    EXPECT_TRUE(capture.contains(c.message)) << capture.text();
    EXPECT_EQ(row(1)[0] != 0, c.decided);
    std::free(coords2D);
    coords2D = nullptr;
  }
}

TEST_F(Stereo, DoubleBondsFrom2D) {
  struct Case {
    const char* name;
    double f4_y;
    std::uint32_t expected;
  };
  const Case cases[] = {{"trans", -1.0, kBondTrans}, {"cis", 1.0, kBondCis}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readSmiles("FC=CF");
    set2D({{-1.0, 1.0}, {0, 0}, {1.33, 0}, {2.33, c.f4_y}});
    prepare();
    EXPECT_EQ(bondBits(2, 3) & (kBondCis | kBondTrans), c.expected);
    std::free(coords2D);
    coords2D = nullptr;
  }
}

// ---------------------------------------------------------------------------
// High coordination.

TEST_F(Stereo, OctahedralDescriptorKeepsItsAxes) {
  readSmiles("F[S@OH1](Cl)(Br)(I)(N)O");
  const std::array<int, 6> given = {
      atomOf(currentCT, 2).stereoRefs[0], atomOf(currentCT, 2).stereoRefs[1],
      atomOf(currentCT, 2).stereoRefs[2], atomOf(currentCT, 2).stereoRefs[3],
      atomOf(currentCT, 2).stereoRefs[4], atomOf(currentCT, 2).stereoRefs[5]};
  MessageCapture capture;
  prepare();
  EXPECT_EQ(geometryType[2], 6);
  EXPECT_EQ(row(2)[0], -6);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(row(2)[k + 1], given[static_cast<std::size_t>(k)]);
  std::string listing = "\nHigher stereo descriptor for atom  2:\n   -6 ";
  for (int r : given) listing += (r < 10 ? " " : "") + std::to_string(r) + " ";
  EXPECT_TRUE(capture.contains(listing + "\n")) << capture.text();
}

TEST_F(Stereo, AxesNeverJoinAtomsOfOneSmallRing) {
  // Sulfur with four fluorines and a three-membered ring S-C-C whose carbons
  // are numbered next to each other (so a naive placement pairs them).
  CTBuilder b;
  const int s = b.atom(16);
  const int c1 = b.atom(6);
  const int c2 = b.atom(6);
  b.bond(s, c1).bond(s, c2).bond(c1, c2);
  for (int i = 0; i < 4; ++i) b.bond(s, b.atom(9));
  b.fillHydrogens(1);
  b.install();
  completeCT(currentCT);
  MessageCapture capture;
  buildBondList();
  perceiveRings(1);
  prepareGeometry();
  ASSERT_EQ(geometryType[s], 6);
  std::vector<int> placed;
  for (int axis = 0; axis < 3; ++axis) {
    const int a = row(s)[1 + 2 * axis];
    const int z = row(s)[2 + 2 * axis];
    EXPECT_FALSE((a == c1 && z == c2) || (a == c2 && z == c1)) << "axis " << axis;
    placed.push_back(a);
    placed.push_back(z);
  }
  std::sort(placed.begin(), placed.end());
  EXPECT_EQ(placed, (std::vector<int>{2, 3, 4, 5, 6, 7}));
  EXPECT_FALSE(capture.contains("ERROR initster()")) << capture.text();
}

TEST_F(Stereo, SquarePlanarDescriptorBecomesOctahedral) {
  readSmiles("F[Pt@SP1](F)(Cl)Cl");
  ASSERT_EQ(atomOf(currentCT, 2).stereoParity, 7);
  MessageCapture capture;
  prepare();
  EXPECT_EQ(geometryType[2], 6);
  EXPECT_EQ(row(2)[0], 6);
  EXPECT_TRUE(capture.contains("\nNew Geometry type for atom 2: 6 (alt. geometry)\n"))
      << capture.text();
}

TEST_F(Stereo, BrokenHighCoordinationReferencesAreReported) {
  struct Case {
    const char* name;
    std::array<int, 6> refs;
    std::string message;
  };
  const Case cases[] = {
      {"sixth place on a bipyramid", {1, 3, 4, 5, 6, 1}, "More axes than expected at atom 2"},
      {"repeated atom", {1, 1, 4, 5, 6, 0}, "No suitable configuration for atom 2"},
      {"not a neighbour", {1, 2, 4, 5, 6, 0}, "No suitable configuration for atom 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readSmiles("FP(F)(F)(F)F");
    CTAtom& p = atomOf(currentCT, 2);
    p.stereoParity = 5;
    for (int k = 0; k < 6; ++k) p.stereoRefs[k] = c.refs[static_cast<std::size_t>(k)];
    MessageCapture capture;
    prepare();
    EXPECT_TRUE(capture.contains("ERROR initster(): " + c.message + "\n")) << capture.text();
  }
}

TEST_F(Stereo, OctahedronAxesFrom3D) {
  // SF5Cl with Cl trans to F3 in the coordinates; no descriptor given.
  readSmiles("ClS(F)(F)(F)(F)F");
  set3D({{0, 0, 2}, {0, 0, 0}, {0, 0, -1.6}, {1.6, 0, 0}, {-1.6, 0, 0}, {0, 1.6, 0}, {0, -1.6, 0}});
  MessageCapture capture;
  prepare();
  ASSERT_EQ(geometryType[2], 6);
  auto partner = [&](int a) {
    for (int s = 0; s < 6; ++s) {
      if (row(2)[1 + s] == a) return row(2)[1 + (s ^ 1)];
    }
    return -1;
  };
  EXPECT_EQ(partner(1), 3);
  EXPECT_EQ(partner(4), 5);
  EXPECT_EQ(partner(6), 7);
  EXPECT_EQ(std::abs(row(2)[0]), 6);
  EXPECT_FALSE(capture.contains("axes")) << capture.text();
}

TEST_F(Stereo, OctahedronWithoutLinearPairsIsReported) {
  readSmiles("ClS(F)(F)(F)(F)F");
  // All six ligands crowded into one hemisphere: no trans pairs at all.
  set3D({{1.6, 0, 0.3},
         {0, 0, 0},
         {0, 1.6, 0.3},
         {-1.6, 0, 0.3},
         {0, -1.6, 0.3},
         {1.1, 1.1, 0.3},
         {0, 0, 1.6}});
  MessageCapture capture;
  prepare();
  EXPECT_TRUE(
      capture.contains("WARNING clcster3(): Number of possible axes at atom 2 insufficient\n"
                       "ERROR clcster3(): Insufficient number of axes at atom 2\n"))
      << capture.text();
}

}  // namespace
