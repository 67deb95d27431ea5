// Round trip SMILES -> convertSmiles (explicit hydrogens) -> host compound ->
// convertCompound -> CT: atoms, bonds, charges and every stereo descriptor of
// the parser's CT come back.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/plugin/convert.h"
#include "dravin/rwbuff/rsmiles.h"
#include "plugin/plugin_fixture.h"
#include "support/ct_builder.h"
#include "vorel/property_manager.h"

namespace {

namespace core = Dravin::Implementation;
using core::_CT;
using core::atomOf;

// Only the double-bond stereo bits are kept from a bond's flags, so bondsOf compares these and
// ignores every other flag.
constexpr std::uint32_t kCisTrans = core::kBondCis | core::kBondTrans;

/// The parser's CT with explicit hydrogens, as convertSmiles reads it.
_CT* parsedCT(const std::string& smiles) {
  // smilesct builds into currentCT, so the caller's CT is set aside first and put back at the end,
  // leaving the core as it was found.
  _CT* const saved = core::currentCT;
  core::currentCT = nullptr;
  // The text is copied into a mutable buffer that ends in a NUL, since smilesct takes a plain char
  // pointer.
  std::vector<char> text(smiles.begin(), smiles.end());
  text.push_back('\0');
  _CT* copy = nullptr;
  // Only a return of 2 counts as a successful read; any other value leaves copy null, and
  // roundTripDifferences reports that as a refusal.
  if (core::smilesct(text.data()) == 2) {
    core::makeHydrogensExplicit();
    // Hydrogens are made explicit before the copy so its numbering matches convertSmiles with
    // explicit hydrogens; the caller owns the copy and frees it with freeCT.
    copy = core::duplicateCT(core::currentCT);
  }
  // The working CT is released on both paths, after a successful read and after a refusal.
  Dravin::cleanupCT(core::currentCT);
  core::discardPendingLabels(0);
  core::currentCT = saved;
  return copy;
}

/// Bonds as (lower, higher, order, cis/trans bits).
std::set<std::tuple<int, int, int, std::uint32_t>> bondsOf(const _CT* ct) {
  std::set<std::tuple<int, int, int, std::uint32_t>> bonds;
  // Atoms are numbered 1 to nAtoms.
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const auto& rec = atomOf(ct, n);
    // A neighbour list ends at its first zero entry or after kMaxNeighbours entries.
    for (int k = 0; k < core::kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      // Each bond appears in both atoms' lists, so keeping only the higher neighbour records it
      // once; for example, C1-C2 is stored from atom 1 only.
      if (rec.nbr[k] > n) {
        bonds.insert({n, rec.nbr[k], rec.bondOrder[k], rec.bondFlags[k] & kCisTrans});
      }
    }
  }
  return bonds;
}

/// Differences between the parser's CT and the CT that comes back from the
/// host compound; empty when atoms, bonds, charges and descriptors all agree.
/// `descriptors` counts the parser's stereo descriptors.
std::vector<std::string> roundTripDifferences(const std::string& smiles, int* descriptors) {
  std::vector<std::string> differences;
  _CT* const parsed = parsedCT(smiles);
  // This single sentinel line is what the data-set test matches in order to skip refused texts.
  if (parsed == nullptr) return {"the reader refused it"};

  // Both reads make hydrogens explicit, so atom n of the host compound and of both CTs is the same
  // atom.
  const std::unique_ptr<Vorel::Compound> compound(Dravin::convertSmiles(smiles, true));
  // back is released with cleanupCT and parsed with freeCT at the end; the compound is freed by
  // its unique_ptr.
  _CT* const back = Dravin::convertCompound(*compound, true);
  const Vorel::PropertyKey charge_key =
      Vorel::PropertyManager::instance().getReadPropertyKey("A_FORMALCHARGE");
  *descriptors = 0;
  // When the atom counts differ, atoms are not compared one by one; only the bond sets are still
  // compared.
  if (back->nAtoms != parsed->nAtoms) {
    differences.push_back("atom count " + std::to_string(back->nAtoms));
  } else {
    for (int n = 1; n <= parsed->nAtoms; ++n) {
      const auto& a = atomOf(parsed, n);
      const auto& b = atomOf(back, n);
      // The charge is read from the host compound's A_FORMALCHARGE of atom n-1, the 0-based index,
      // so the host's own charge is checked against the parser's.
      const int charge =
          compound->atom(static_cast<std::size_t>(n - 1)).getProperty(charge_key).value<int>();
      // Each atom with a nonzero parity counts as one descriptor.
      if (a.stereoParity != 0) ++*descriptors;
      const auto differ = [&](const char* what, int got, int expected) {
        if (got != expected) {
          differences.push_back("atom " + std::to_string(n) + " " + what + " " +
                                std::to_string(got) + " instead of " + std::to_string(expected));
        }
      };
      differ("element", b.element, a.element);
      differ("charge", charge, a.charge);
      differ("free electrons", b.freeElectrons, a.freeElectrons);
      differ("parity", b.stereoParity, a.stereoParity);
    }
  }
  const auto parsed_bonds = bondsOf(parsed);
  for (const auto& bond : parsed_bonds) {
    // Each bond that carries a cis or trans bit also counts as one descriptor.
    if (std::get<3>(bond) != 0) ++*descriptors;
  }
  // The sets are compared as a whole, so bond order does not matter, but ends, bond order and
  // stereo bits must all match.
  if (bondsOf(back) != parsed_bonds) differences.push_back("bonds or cis/trans bits");

  Dravin::cleanupCT(back);
  core::freeCT(parsed);
  return differences;
}

class StereoRoundTrip : public ::testing::TestWithParam<const char*> {
 protected:
  // The plug-in entry runs before every parameter; later calls in the process register nothing.
  void SetUp() override { plugin_test::initialise(); }
};

TEST_P(StereoRoundTrip, KeepsAtomsBondsChargesAndDescriptors) {
  int descriptors = 0;
  EXPECT_EQ(roundTripDifferences(GetParam(), &descriptors), std::vector<std::string>{});
  // A listed SMILES without any descriptor would test nothing of the stereo transfer, so it fails
  // here.
  EXPECT_GT(descriptors, 0) << "no descriptor to carry";
}

INSTANTIATE_TEST_SUITE_P(
    StereoRich, StereoRoundTrip,
    ::testing::Values("F/C=C/F", "F/C=C\\F", "C[C@H](N)C(=O)O", "C[C@@H](O)CC", "C[C@](F)(Cl)Br",
                      "N[C@@H](Cc1ccccc1)C(=O)O", "C/C=C/C=C\\C", "O[C@H]1CC[C@@H](O)CC1",
                      "C[S@](=O)CC", "C[S@@](=O)c1ccccc1", "[NH3+][C@@H](C)C(=O)[O-]",
                      "F/C=C/C(=O)[O-].[Na+]", "OC[C@H]1O[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O",
                      "C1CC/C=C/CCC1", "Cl/C(F)=C(/Br)I", "C[C@@H]1CC[C@H](C)[C@@H](C)C1",
                      "CC/C=C(/C)[C@H](O)/C=C/[C@@H](N)C"),
    [](const ::testing::TestParamInfo<const char*>& info) {
      // Cases are named by position, as smiles0, smiles1 and so on.
      return "smiles" + std::to_string(info.index);
    });

}  // namespace

namespace {

class StereoRoundTripDataSet : public ::testing::TestWithParam<const char*> {};

TEST_P(StereoRoundTripDataSet, ComesBackUnchanged) {
  // This suite has no fixture SetUp, so the entry is run here.
  plugin_test::initialise();
  const std::string path = dravin_test::sharedDataPath(GetParam());
  // An empty path means the shared set could not be found, and the case is skipped rather than
  // failed.
  if (path.empty()) GTEST_SKIP() << "shared data set " << GetParam() << " not found";
  std::ifstream in(path);
  std::string line;
  int molecules = 0;
  int with_descriptors = 0;
  while (std::getline(in, line)) {
    // Only the first field, up to a space or tab, is the SMILES; the rest of the line is ignored.
    const std::string smiles = line.substr(0, line.find_first_of(" \t"));
    if (smiles.empty()) continue;
    int descriptors = 0;
    const std::vector<std::string> differences = roundTripDifferences(smiles, &descriptors);
    // Texts the reader refuses are skipped and not counted as molecules.
    if (differences == std::vector<std::string>{"the reader refused it"}) continue;
    EXPECT_EQ(differences, std::vector<std::string>{}) << smiles;
    ++molecules;
    if (descriptors > 0) ++with_descriptors;
  }
  // Both counts must be above zero, so a set that was read but gave nothing to check does not
  // pass.
  EXPECT_GT(molecules, 0);
  EXPECT_GT(with_descriptors, 0);
}

// The host holds tetrahedral and double-bond descriptors only, so the set of
// octahedral, bipyramidal and square-planar centres stays out.
INSTANTIATE_TEST_SUITE_P(Shared, StereoRoundTripDataSet,
                         ::testing::Values("smiles-dev.smi", "conformance/tetrahedral.smi",
                                           "conformance/cistrans.smi",
                                           "conformance/cistrans_nitrogen.smi"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // The directory and the extension are dropped and other characters are
                           // made safe for a test name: "conformance/cistrans_nitrogen.smi"
                           // becomes "cistrans_nitrogen", and "smiles-dev.smi", which has no slash
                           // (find gives npos, plus 1 wraps to 0), becomes "smiles_dev".
                           std::string name = info.param;
                           name = name.substr(name.find('/') + 1);
                           name = name.substr(0, name.find('.'));
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
