// The preparation driver: repeatable results with nothing carried over from
// an earlier molecule, small and degenerate molecules, the driver's own
// bookkeeping and the predefined internal coordinates.
#include "dravin/prep/prepare.h"
#include "dravin/plugin/release.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/prep/prepstate.h"
#include "dravin/rwbuff/rsmiles.h"
#include "support/ct_builder.h"

namespace {

using namespace Dravin::Implementation;
using dravin_test::MessageCapture;

constexpr double kDeg = 3.14159265358979323846 / 180.0;

/// Every preparation array and the CT fields preparation writes, as bytes.
struct Snapshot {
  std::vector<std::vector<unsigned char>> parts;
  std::string messages;

  template <typename T>
  void add(const T* data, std::size_t count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    parts.emplace_back(bytes, bytes + count * sizeof(T));
  }

  static Snapshot take(const std::string& messages) {
    Snapshot s;
    const auto atoms = static_cast<std::size_t>(currentCT->nAtoms) + 1;
    const auto bonds = static_cast<std::size_t>(nBonds);
    s.add(geometryType, atoms);
    s.add(piElectrons, atoms);
    s.add(piSystem, atoms);
    s.add(piFlags, 3 * atoms);
    s.add(atomSize, atoms);
    s.add(savedSymmetryClass, atoms);
    s.add(firstBondOf, atoms);
    s.add(firstAngleOf, atoms);
    s.add(hmoBondOrder, bonds);
    s.add(bondClass, bonds);
    s.add(bondLengths, bonds);
    s.add(bondAngles, static_cast<std::size_t>(nAngles));
    s.add(stereoTable, 7 * atoms);
    s.add(stereoSigns, 20 * atoms);
    s.add(distanceMatrix, (atoms - 1) * (atoms - 1));
    s.add(currentCT->atoms, atoms - 1);
    s.add(&nPiSystems, 1);
    s.add(torsionList, static_cast<std::size_t>(nTorsions));
    s.messages = messages;
    return s;
  }
};

class Prepare : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageCapture quiet;
    loadStandardValues();
  }
  void TearDown() override {
    Dravin::release_molecule_state();
    resetPrepState();
  }

  static void read(const char* smiles) {
    MessageCapture quiet;
    ASSERT_EQ(smilesct(smiles), 2) << smiles;
  }

  /// Bond list, rings, preparation; returns the snapshot afterwards.
  static Snapshot prepared() {
    MessageCapture capture;
    buildBondList();
    perceiveRings(1);
    prepareGeometry();
    return Snapshot::take(capture.text());
  }
};

const char* const kMolecules[] = {
    "C[C@H](O)C(=O)[O-]",       // stereo centre, carboxylate
    "F/C=C/c1ccc(N(C)C)cc1",    // cis/trans mark, aniline, aromatic ring
    "CC(O)CC1=CCCCCC1",         // undescribed centre, cycloheptene
    "O=C1NC(=O)c2ccccc21",      // imide, fused rings
    "C1CC2CCC1C2",              // bicyclic bridgeheads
    "F[S@OH1](Cl)(Br)(I)(N)O",  // octahedral descriptor
    "[NH3+]CC(=O)N[C@@H](Cc1c[nH]c2ccccc12)C(=O)O",
};

TEST_F(Prepare, SecondRunOnTheSameMoleculeGivesIdenticalArrays) {
  for (const char* smiles : kMolecules) {
    SCOPED_TRACE(smiles);
    read(smiles);
    const Snapshot first = prepared();
    const Snapshot second = prepared();
    ASSERT_EQ(first.parts.size(), second.parts.size());
    for (std::size_t i = 0; i < first.parts.size(); ++i) {
      EXPECT_EQ(first.parts[i], second.parts[i]) << "array " << i;
    }
    EXPECT_EQ(first.messages, second.messages);
  }
}

TEST_F(Prepare, NothingLeaksFromAnEarlierMolecule) {
  // Prepare each molecule fresh, then again after a different, larger one.
  const char* const larger = "CCCCCCCCCC(=O)N[C@@H](C)c1ccc2ccccc2c1C=CC#N";
  for (const char* smiles : kMolecules) {
    SCOPED_TRACE(smiles);
    read(smiles);
    _CT* pristine = duplicateCT(currentCT);
    const Snapshot alone = prepared();

    read(larger);
    prepared();

    releaseCurrentCT();
    currentCT = pristine;
    const Snapshot after = prepared();
    ASSERT_EQ(alone.parts.size(), after.parts.size());
    for (std::size_t i = 0; i < alone.parts.size(); ++i) {
      EXPECT_EQ(alone.parts[i], after.parts[i]) << "array " << i;
    }
    EXPECT_EQ(alone.messages, after.messages);
  }
}

TEST_F(Prepare, SingleAtoms) {
  for (const char* smiles : {"C", "[Na+]", "O", "[He]"}) {
    SCOPED_TRACE(smiles);
    read(smiles);
    const Snapshot s = prepared();
    EXPECT_EQ(nBonds, 0);
    EXPECT_EQ(nAngles, 0);
    EXPECT_EQ(firstAngleOf[1], kNoAngle);
    EXPECT_EQ(distanceMatrix[0], 0);
    EXPECT_EQ(s.messages.find("ERROR"), std::string::npos) << s.messages;
    EXPECT_GT(atomSize[1], 0.0);
  }
}

TEST_F(Prepare, DriverNumbersAtomsAndSavesSymmetryClasses) {
  read("CC(C)C(=O)O");
  for (int n = 1; n <= currentCT->nAtoms; ++n) atomOf(currentCT, n).number = 99;
  prepared();
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(atomOf(currentCT, n).number, n);
    EXPECT_EQ(savedSymmetryClass[n], atomOf(currentCT, n).atomWord9);
  }
  // The two methyls of the isopropyl group are equivalent.
  EXPECT_EQ(savedSymmetryClass[1], savedSymmetryClass[3]);
  EXPECT_NE(savedSymmetryClass[1], savedSymmetryClass[2]);
  // Topological distances: methyl 1 to hydroxyl oxygen 6 is three bonds.
  EXPECT_EQ(topologicalDistance(1, 6, currentCT->nAtoms), 3);
  EXPECT_EQ(topologicalDistance(6, 1, currentCT->nAtoms), 3);
}

TEST_F(Prepare, PredefinedBondLengthsAndAngles) {
  struct Case {
    const char* name;
    const char* smiles;
    int a, b, c;  ///< angle a-b-c
    double angle_deg;
    bool linear;  ///< the centre becomes linear with the warning
  };
  const Case cases[] = {
      {"two-connected ether oxygen", "COC", 1, 2, 3, 178.0, true},
      {"inside the tolerance", "COC", 1, 2, 3, 175.5, true},
      {"outside the tolerance", "COC", 1, 2, 3, 174.0, false},
      {"four-connected carbon stays", "CCC", 1, 2, 3, 179.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    read(c.smiles);
    predefinedBondLengths.push_back({1, 2, 1.7});
    predefinedBondLengths.push_back({1, 3, 9.9});  // not a bond: skipped
    predefinedBondAngles.push_back({c.c, c.b, c.a, c.angle_deg * kDeg});
    const Snapshot s = prepared();
    const int bond = bondIndexOf(1, 2);
    ASSERT_GE(bond, 0);
    EXPECT_FLOAT_EQ(bondLengths[bond].length, 1.7f);
    EXPECT_FLOAT_EQ(bondLengths[bond].workLength, 1.7f);
    bool found = false;
    for (int i = 0; i < nAngles; ++i) {
      const AngleEntry& e = bondAngles[i];
      if (e.b != c.b || e.a != c.a || e.c != c.c) continue;
      found = true;
      EXPECT_NEAR(e.angle, c.angle_deg * kDeg, 1e-6);
      EXPECT_NEAR(e.standardAngle, c.angle_deg * kDeg, 1e-6);
      EXPECT_EQ(e.fixed, 1);
    }
    EXPECT_TRUE(found);
    const std::string warning = "WARNING cppredef(): Linear atom " + std::to_string(c.b) + "\n";
    EXPECT_EQ(s.messages.find(warning) != std::string::npos, c.linear) << s.messages;
    EXPECT_EQ(geometryType[c.b] == 2, c.linear);
    EXPECT_TRUE(predefinedBondLengths.empty());
    EXPECT_TRUE(predefinedBondAngles.empty());
  }
}

TEST_F(Prepare, ReleaseLeavesNothingBehind) {
  read("c1ccccc1O");
  prepared();
  releasePrepArrays();
  EXPECT_EQ(geometryType, nullptr);
  EXPECT_EQ(stereoTable, nullptr);
  EXPECT_EQ(stereoSigns, nullptr);
  EXPECT_EQ(distanceMatrix, nullptr);
  EXPECT_EQ(bondAngles, nullptr);
  EXPECT_EQ(nAngles, 0);
  releasePrepArrays();  // a second release is harmless
}

}  // namespace

/// The stereo descriptors as the host gives them: the preparation rewrites
/// some (reference atoms, small-ring double bonds), and the conversion from the
/// host reads them again afterwards.
struct Descriptors {
  std::vector<CTAtom> atoms;
  static Descriptors of(const _CT* ct) { return {{ct->atoms, ct->atoms + ct->nAtoms}}; }
  void restore() const {
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      CTAtom& a = currentCT->atoms[i];
      a.stereoParity = atoms[i].stereoParity;
      std::memcpy(a.stereoRefs, atoms[i].stereoRefs, sizeof a.stereoRefs);
      std::memcpy(a.bondFlags, atoms[i].bondFlags, sizeof a.bondFlags);
    }
  }
};

/// A preparation kept for the 3D builder is the same as preparing twice, with
/// the descriptors read again in between as the conversion does: the second
/// preparation takes the kept arrays (no release) and leaves the atom
/// records, arrays and messages of a second full run.
TEST_F(Prepare, KeptPreparationStandsForASecondRun) {
  for (const char* smiles : kMolecules) {
    SCOPED_TRACE(smiles);
    read(smiles);
    _CT* pristine = duplicateCT(currentCT);
    buildBondList();
    perceiveRings(1);
    const Descriptors given = Descriptors::of(currentCT);
    const Snapshot full_first = prepared();
    given.restore();
    const Snapshot full_second = prepared();

    releaseCurrentCT();
    currentCT = pristine;
    Snapshot kept_first;
    {
      MessageCapture capture;
      buildBondList();
      perceiveRings(1);
      prepare_geometry_kept();
      kept_first = Snapshot::take(capture.text());
    }
    given.restore();
    const unsigned generation = prepArraysGeneration;
    const Snapshot kept_second = prepared();
    EXPECT_EQ(prepArraysGeneration, generation) << "the kept arrays were not taken";
    ASSERT_EQ(full_second.parts.size(), kept_second.parts.size());
    for (std::size_t i = 0; i < full_second.parts.size(); ++i) {
      EXPECT_EQ(full_first.parts[i], kept_first.parts[i]) << "array " << i;
      EXPECT_EQ(full_second.parts[i], kept_second.parts[i]) << "array " << i;
    }
    EXPECT_EQ(full_first.messages, kept_first.messages);
    EXPECT_EQ(full_second.messages, kept_second.messages);
    EXPECT_FALSE(full_second.messages.empty());

    // The record is used once: a third preparation runs in full.
    given.restore();
    const Snapshot third = prepared();
    EXPECT_NE(geometryType, nullptr);
    EXPECT_EQ(full_second.messages, third.messages);
  }
}

/// A sink that takes error lines only, and says so by its filter.
std::string error_lines;
bool errors_only_keeps(const char* format) {
  return std::strncmp(format, "ERROR ", 6) == 0;
}
int errors_only_sink(const char* format, std::va_list args) {
  char buffer[1024];
  const int size = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (size > 0) error_lines.append(buffer, std::min<std::size_t>(size, sizeof buffer - 1));
  return 0;
}

/// A preparation kept while the sink declined all but error lines leaves the
/// declined messages unformatted: it stands for the next preparation only
/// while the sink still declines them; a sink taking every message gets a
/// full run with all of them.
TEST_F(Prepare, KeptPreparationUnderAFilteringSinkServesOnlyThatFilter) {
  for (const bool same_filter : {true, false}) {
    SCOPED_TRACE(same_filter ? "error lines again" : "every message");
    read("F/C=C/c1ccc(N(C)C)cc1");
    _CT* pristine = duplicateCT(currentCT);
    buildBondList();
    perceiveRings(1);
    const Descriptors given = Descriptors::of(currentCT);
    prepared();
    given.restore();
    const Snapshot full_second = prepared();
    ASSERT_FALSE(full_second.messages.empty());

    releaseCurrentCT();
    currentCT = pristine;
    const MessageSink previous = setMessageSink(errors_only_sink, errors_only_keeps);
    buildBondList();
    perceiveRings(1);
    prepare_geometry_kept();
    given.restore();
    const unsigned generation = prepArraysGeneration;
    Snapshot second;
    if (same_filter) {
      error_lines.clear();
      buildBondList();
      perceiveRings(1);
      prepareGeometry();
      second = Snapshot::take(error_lines);
      setMessageSink(previous);
    } else {
      setMessageSink(previous);
      second = prepared();
      EXPECT_EQ(full_second.messages, second.messages);
    }
    EXPECT_EQ(same_filter, prepArraysGeneration == generation);
    ASSERT_EQ(full_second.parts.size(), second.parts.size());
    for (std::size_t i = 0; i < full_second.parts.size(); ++i) {
      EXPECT_EQ(full_second.parts[i], second.parts[i]) << "array " << i;
    }
  }
}

/// What changes a kept preparation: a changed atom record (another stereo
/// descriptor, another charge) or released or exchanged arrays make the next
/// preparation run in full, with the results of a fresh preparation.
TEST_F(Prepare, KeptPreparationGivesWayToChanges) {
  struct Case {
    const char* name;
    void (*change)();
    bool kept;
  };
  const Case cases[] = {
      {"nothing", [] {}, true},
      {"stereo descriptor", [] { atomOf(currentCT, 2).stereoParity *= -1; }, false},
      {"charge", [] { atomOf(currentCT, 3).charge = 1; }, false},
      {"released arrays", [] { releasePrepArrays(); }, false},
      {"exchanged arrays",
       [] {
         PrepContext parked;
         parked.take();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    read("C[C@H](O)C(=O)[O-]");
    {
      MessageCapture quiet;
      buildBondList();
      perceiveRings(1);
      const Descriptors given = Descriptors::of(currentCT);
      prepare_geometry_kept();
      given.restore();
    }
    c.change();
    _CT* changed = duplicateCT(currentCT);
    const unsigned generation = prepArraysGeneration;
    const Snapshot after_change = prepared();
    EXPECT_EQ(c.kept, prepArraysGeneration == generation);

    releaseCurrentCT();
    currentCT = changed;
    const Snapshot fresh = prepared();
    ASSERT_EQ(fresh.parts.size(), after_change.parts.size());
    for (std::size_t i = 0; i < fresh.parts.size(); ++i) {
      EXPECT_EQ(fresh.parts[i], after_change.parts[i]) << "array " << i;
    }
    EXPECT_EQ(fresh.messages, after_change.messages);
  }
}
