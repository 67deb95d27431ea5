// Round trip SMILES -> convertSmiles (explicit hydrogens) -> host compound ->
// convertCompound -> CT: atoms, bonds, charges and every stereo descriptor of
// the parser's CT come back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/plugin/convert.h"
#include "dravin/rwbuff/rsmiles.h"
#include "plugin/plugin_fixture.h"
#include "vorel/property_manager.h"

namespace {

namespace core = Dravin::Implementation;
using core::_CT;
using core::atomOf;

constexpr std::uint32_t kCisTrans = core::kBondCis | core::kBondTrans;

/// The parser's CT with explicit hydrogens, as convertSmiles reads it.
_CT* parsedCT(const std::string& smiles) {
  _CT* const saved = core::currentCT;
  core::currentCT = nullptr;
  std::vector<char> text(smiles.begin(), smiles.end());
  text.push_back('\0');
  _CT* copy = nullptr;
  if (core::smilesct(text.data()) == 2) {
    core::makeHydrogensExplicit();
    copy = core::duplicateCT(core::currentCT);
  }
  Dravin::cleanupCT(core::currentCT);
  core::discardPendingLabels(0);
  core::currentCT = saved;
  return copy;
}

/// Bonds as (lower, higher, order, cis/trans bits).
std::set<std::tuple<int, int, int, std::uint32_t>> bondsOf(const _CT* ct) {
  std::set<std::tuple<int, int, int, std::uint32_t>> bonds;
  for (int n = 1; n <= ct->nAtoms; ++n) {
    const auto& rec = atomOf(ct, n);
    for (int k = 0; k < core::kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      if (rec.nbr[k] > n) {
        bonds.insert({n, rec.nbr[k], rec.bondOrder[k], rec.bondFlags[k] & kCisTrans});
      }
    }
  }
  return bonds;
}

class StereoRoundTrip : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { plugin_test::initialise(); }
};

TEST_P(StereoRoundTrip, KeepsAtomsBondsChargesAndDescriptors) {
  const std::string smiles = GetParam();
  _CT* const parsed = parsedCT(smiles);
  ASSERT_NE(parsed, nullptr) << "the reader refused " << smiles;

  const std::unique_ptr<Vorel::Compound> compound(Dravin::convertSmiles(smiles, true));
  ASSERT_EQ(compound->nAtom(), static_cast<std::size_t>(parsed->nAtoms));
  _CT* const back = Dravin::convertCompound(*compound, true);

  const Vorel::PropertyKey charge_key =
      Vorel::PropertyManager::instance().getReadPropertyKey("A_FORMALCHARGE");
  int descriptors = 0;
  ASSERT_EQ(back->nAtoms, parsed->nAtoms);
  for (int n = 1; n <= parsed->nAtoms; ++n) {
    SCOPED_TRACE("atom " + std::to_string(n));
    const auto& a = atomOf(parsed, n);
    const auto& b = atomOf(back, n);
    EXPECT_EQ(b.element, a.element);
    EXPECT_EQ(compound->atom(static_cast<std::size_t>(n - 1)).getProperty(charge_key).value<int>(),
              a.charge);
    EXPECT_EQ(b.freeElectrons, a.freeElectrons);
    EXPECT_EQ(b.stereoParity, a.stereoParity);
    if (a.stereoParity != 0) ++descriptors;
  }
  const auto parsed_bonds = bondsOf(parsed);
  EXPECT_EQ(bondsOf(back), parsed_bonds);
  for (const auto& bond : parsed_bonds) {
    if (std::get<3>(bond) != 0) ++descriptors;
  }
  EXPECT_GT(descriptors, 0) << "no descriptor to carry";

  Dravin::cleanupCT(back);
  core::freeCT(parsed);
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
      return "smiles" + std::to_string(info.index);
    });

}  // namespace
