// The host's typing graph (implicit hydrogens, aromaticity, hybridisation),
// its SMARTS matcher, and the partial-charge and atomic-logP calculators
// against reference values computed with RDKit 2022.09
// (ComputeGasteigerCharges with the hydrogens' charges added to their atoms;
// _CalcCrippenContribs of the molecule with hydrogens, likewise folded, and
// MolLogP).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "galyxbase/any.h"
#include "support/host_compound.h"
#include "vorel/charge_logp_calculators.h"
#include "vorel/charge_logp_tables.h"
#include "vorel/chem_graph.h"
#include "vorel/exceptions.h"
#include "vorel/property_manager.h"
#include "vorel/smarts.h"

namespace {

using host_compound::AtomSpec;
using host_compound::BondSpec;
using host_compound::buildCompound;

// The heavy atoms and bonds of one test molecule, in the form buildCompound takes. Hydrogens are
// left out and added implicitly by the host.
struct MoleculeData {
  std::vector<AtomSpec> atoms;
  std::vector<BondSpec> bonds;
};

/// Small molecules without hydrogen atoms (the host implies them), heavy
/// atoms in the order of the SMILES in the comment.
const std::map<std::string, MoleculeData>& molecules() {
  // Built on the first call and shared by every test. An atom entry is element and charge, with
  // the charge 0 when omitted. A bond entry is first atom, second atom and order, with the order 1
  // when omitted.
  static const std::map<std::string, MoleculeData> table = {
      // CCO
      {"ethanol", {{{6}, {6}, {8}}, {{0, 1}, {1, 2}}}},
      // CC(=O)[O-]
      {"acetate", {{{6}, {6}, {8}, {8, -1}}, {{0, 1}, {1, 2, 2}, {1, 3}}}},
      // N1C(=O)C=CC=C1, 2-pyridone
      {"pyridone",
       {{{7}, {6}, {8}, {6}, {6}, {6}, {6}},
        {{0, 1}, {1, 2, 2}, {1, 3}, {3, 4, 2}, {4, 5}, {5, 6, 2}, {6, 0}}}},
      // C1=CC=NC=C1
      {"pyridine",
       {{{6}, {6}, {6}, {7}, {6}, {6}}, {{0, 1, 2}, {1, 2}, {2, 3, 2}, {3, 4}, {4, 5, 2}, {5, 0}}}},
      // C1=CC=C(Cl)C=C1
      {"chlorobenzene",
       {{{6}, {6}, {6}, {6}, {17}, {6}, {6}},
        {{0, 1, 2}, {1, 2}, {2, 3, 2}, {3, 4}, {3, 5}, {5, 6, 2}, {6, 0}}}},
      // C[NH3+]
      {"methylammonium", {{{6}, {7, 1}}, {{0, 1}}}},
      // C[N+](=O)[O-]
      {"nitromethane", {{{6}, {7, 1}, {8}, {8, -1}}, {{0, 1}, {1, 2, 2}, {1, 3}}}},
      // CC#N
      {"acetonitrile", {{{6}, {6}, {7}}, {{0, 1}, {1, 2, 3}}}},
      // CS(=O)(=O)C
      {"dimethylsulfone", {{{6}, {16}, {8}, {8}, {6}}, {{0, 1}, {1, 2, 2}, {1, 3, 2}, {1, 4}}}},
      // CC(N)=[NH2+]
      {"acetamidinium", {{{6}, {6}, {7}, {7, 1}}, {{0, 1}, {1, 2}, {1, 3, 2}}}},
      // C1=CC=CC1, cyclopentadiene
      {"cyclopentadiene",
       {{{6}, {6}, {6}, {6}, {6}}, {{0, 1, 2}, {1, 2}, {2, 3, 2}, {3, 4}, {4, 0}}}},
      // N1C=CC=C1, pyrrole
      {"pyrrole", {{{7}, {6}, {6}, {6}, {6}}, {{0, 1}, {1, 2, 2}, {2, 3}, {3, 4, 2}, {4, 0}}}},
      // C1CCCCC1=O, cyclohexanone
      {"cyclohexanone",
       {{{6}, {6}, {6}, {6}, {6}, {6}, {8}},
        {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {5, 6, 2}}}},
      // CC(=O)N, acetamide
      {"acetamide", {{{6}, {6}, {8}, {7}}, {{0, 1}, {1, 2, 2}, {1, 3}}}},
  };
  return table;
}

// Returns a new compound on each call, so properties computed in one test are never seen by
// another. An unknown name throws std::out_of_range from map::at.
std::unique_ptr<Vorel::Compound> build(const std::string& name) {
  const MoleculeData& data = molecules().at(name);
  return buildCompound(data.atoms, data.bonds);
}

// Checks each heavy atom's implicit hydrogen count twice: directly from the atom, and from the
// typing graph built over the compound.
TEST(VorelChemGraph, ImplicitHydrogensFollowTheFreeElectrons) {
  struct Case {
    const char* molecule;
    std::vector<int> hydrogens;  // per heavy atom
  };
  const Case cases[] = {
      {"ethanol", {3, 2, 1}},          {"acetate", {3, 0, 0, 0}},
      {"methylammonium", {3, 3}},      {"nitromethane", {3, 0, 0, 0}},
      {"acetonitrile", {3, 0, 0}},     {"dimethylsulfone", {3, 0, 0, 0, 3}},
      {"acetamidinium", {3, 0, 2, 2}}, {"pyrrole", {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.molecule);
    const auto compound = build(c.molecule);
    const Vorel::ChemGraph graph(*compound);
    std::size_t total = 0;
    for (std::size_t i = 0; i < compound->nAtom(); ++i) {
      EXPECT_EQ(Vorel::implicitHydrogens(compound->atom(i)), c.hydrogens[i]) << "atom " << i;
      EXPECT_EQ(graph.atom(i).hydrogens, c.hydrogens[i]) << "atom " << i;
      total += static_cast<std::size_t>(c.hydrogens[i]);
    }
    // The graph holds the heavy atoms plus one node per implicit hydrogen. Example: ethanol has 3
    // heavy atoms and 3 + 2 + 1 = 6 hydrogens, giving 9 graph atoms.
    EXPECT_EQ(graph.nAtoms(), compound->nAtom() + total);
  }
}

// Every molecule here has exactly one ring, aromatic or not. So only the per-atom aromatic flags
// differ between cases, and exocyclic atoms such as Cl and O must stay non-aromatic.
TEST(VorelChemGraph, AromaticityCountsPiElectronsOfLactamsAndHeteroatoms) {
  struct Case {
    const char* molecule;
    std::vector<bool> aromatic;  // per heavy atom
  };
  const Case cases[] = {
      {"pyridine", {true, true, true, true, true, true}},
      // The exocyclic C=O takes the carbon's electron; N-H gives two: six.
      {"pyridone", {true, true, false, true, true, true, true}},
      {"chlorobenzene", {true, true, true, true, false, true, true}},
      {"pyrrole", {true, true, true, true, true}},
      {"cyclopentadiene", {false, false, false, false, false}},
      {"cyclohexanone", {false, false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.molecule);
    const auto compound = build(c.molecule);
    const Vorel::ChemGraph graph(*compound);
    for (std::size_t i = 0; i < compound->nAtom(); ++i) {
      EXPECT_EQ(graph.atom(i).aromatic, c.aromatic[i]) << "atom " << i;
    }
    // Ring perception must find the single ring even where no atom is aromatic, as in
    // cyclopentadiene and cyclohexanone.
    EXPECT_EQ(graph.rings().size(), 1u);
  }
}

TEST(VorelChemGraph, HybridisationFromNeighboursLonePairsAndConjugation) {
  using H = Vorel::Hybridisation;
  struct Case {
    const char* molecule;
    std::vector<H> hybridisation;
  };
  const Case cases[] = {
      {"ethanol", {H::sp3, H::sp3, H::sp3}},
      {"acetonitrile", {H::sp3, H::sp, H::sp}},
      // The amide nitrogen's lone pair joins the C=O.
      {"acetamide", {H::sp3, H::sp2, H::sp2, H::sp2}},
      {"acetate", {H::sp3, H::sp2, H::sp2, H::sp2}},
      {"methylammonium", {H::sp3, H::sp3}},
      {"dimethylsulfone", {H::sp3, H::sp3, H::sp2, H::sp2, H::sp3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.molecule);
    const auto compound = build(c.molecule);
    const Vorel::ChemGraph graph(*compound);
    for (std::size_t i = 0; i < compound->nAtom(); ++i) {
      // Both sides are cast to int so that a failed comparison prints plain numbers.
      EXPECT_EQ(static_cast<int>(graph.atom(i).hybridisation), static_cast<int>(c.hybridisation[i]))
          << "atom " << i;
    }
  }
}

// Only the graph atoms that the first pattern atom lands on are reported; the later pattern atoms
// only constrain the match. Example: "[#1][#6,#1]" on ethanol matches hydrogens 3-5 on C0 and 6-7
// on C1, but not hydrogen 8 on O2. Every expected list is in ascending index order, and an empty
// list means no match.
TEST(VorelSmarts, PatternsMatchTheExpectedAtoms) {
  struct Case {
    const char* pattern;
    const char* molecule;
    std::vector<int> atoms;  // graph atoms the first pattern atom sits on
  };
  // Ethanol's implicit hydrogens follow its heavy atoms: 3-5 on C0, 6-7 on
  // C1, 8 on O2.
  const Case cases[] = {
      {"[CH3]", "ethanol", {0}},
      {"[CH2X4]([N,O,P,S,F,Cl,Br,I])[A;!#1]", "ethanol", {1}},
      {"[OH,OH2]", "ethanol", {2}},
      {"[#1]O", "ethanol", {8}},
      {"[#1][#6,#1]", "ethanol", {3, 4, 5, 6, 7}},
      {"[!C;A;!#1]", "ethanol", {2}},
      {"[CH2](C)C", "ethanol", {}},
      {"C-C", "ethanol", {0, 1}},
      {"C=C", "ethanol", {}},
      {"[#6]~[#8]", "ethanol", {1}},
      {"c", "pyridine", {0, 1, 2, 4, 5}},
      {"[n+0]", "pyridine", {3}},
      {"C", "pyridine", {}},
      {"c:n", "pyridine", {2, 4}},
      {"cn", "pyridine", {2, 4}},
      {"c-n", "pyridine", {}},
      {"[cH](:a):a", "pyridine", {0, 1, 2, 4, 5}},
      {"[c](:a)(:a)=[C,N,O]", "pyridone", {1}},
      {"[O]=c", "pyridone", {2}},
      {"[NH1+0]([!#1;A,a])a", "pyridone", {}},
      {"[nH]", "pyridone", {0}},
      {"[c][#17]", "chlorobenzene", {3}},
      {"[#17-0]", "chlorobenzene", {4}},
      {"[O-]C(=O)", "acetate", {3}},
      {"[OX1;-,-2,-3][!#1;!N;!S]", "acetate", {3}},
      {"[O;-0]=C", "acetate", {2}},
      {"[NH3,NH2,NH;+,+2,+3]", "methylammonium", {1}},
      {"[N+0]#[A;!#1]", "acetonitrile", {2}},
      {"[CX2]#[A;!#1]", "acetonitrile", {1}},
      {"[O]=[#16]", "dimethylsulfone", {2, 3}},
      {"[S;-,-2,-3,-4,+1,+2,+3,+5,+6]", "dimethylsulfone", {}},
      {"[S-0]=[N,O,P,S]", "dimethylsulfone", {1}},
      {"[NH0;+,+2,+3](=[A;!#1])([A;!#1])[!#1;A,a]", "nitromethane", {1}},
      {"*(=O)-[O-]", "nitromethane", {1}},
      {"[R]", "cyclohexanone", {0, 1, 2, 3, 4, 5}},
      {"[R0;#8]", "cyclohexanone", {6}},
      {"[!!C;!!!O]", "ethanol", {0, 1}},
      {"[nH]:c=O", "pyridone", {0}},
      {"[nH]:c(=O)", "pyridone", {0}},
      {"[nH]:c", "pyridone", {0}},
      {"[#1][!#6;!#7;!#8]", "pyridone", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.molecule);
    const Vorel::SmartsPattern pattern(c.pattern);
    // ASSERT ends the whole test, not just this case, so no later pattern is checked once one
    // fails to parse.
    ASSERT_TRUE(pattern.valid()) << pattern.error();
    const auto compound = build(c.molecule);
    const Vorel::ChemGraph graph(*compound);
    EXPECT_EQ(pattern.matchingAtoms(graph), c.atoms);
  }
}

// Error positions count from 1, and input that ends too early is reported one past its last
// character. Example: "[C" has length 2, so the missing ']' is at 3. In "=C" the stray '=' is at
// 1.
TEST(VorelSmarts, UnreadablePatternsAreInvalidAndMatchNothing) {
  struct Case {
    const char* pattern;
    const char* error;
  };
  const Case cases[] = {
      {"", "empty pattern"},
      {"C1CC1", "ring closures are not supported at 2"},
      {"[C", "missing ']' at 3"},
      {"C(C", "missing ')' at 4"},
      {"C)", "unexpected ')' at 2"},
      {"C=", "bond without atom at 3"},
      {"=C", "unexpected '=' at 1"},
      {"[Qx]", "unexpected 'Q' at 2"},
      {"[#]", "atomic number expected at 3"},
  };
  const auto compound = build("ethanol");
  const Vorel::ChemGraph graph(*compound);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const Vorel::SmartsPattern pattern(c.pattern);
    EXPECT_FALSE(pattern.valid());
    EXPECT_EQ(pattern.error(), c.error);
    // A pattern that failed to parse still answers matchingAtoms, with an empty list and no
    // exception.
    EXPECT_TRUE(pattern.matchingAtoms(graph).empty());
  }
}

// Every SMARTS in the type table must parse with this matcher. The two sizes pin both tables, so
// adding or dropping a row fails here.
TEST(VorelCrippenTable, EveryPatternIsReadable) {
  for (const Vorel::CrippenType& type : Vorel::crippenTypeTable()) {
    SCOPED_TRACE(type.smarts);
    const Vorel::SmartsPattern pattern(type.smarts);
    EXPECT_TRUE(pattern.valid()) << pattern.error();
  }
  EXPECT_EQ(Vorel::crippenTypeTable().size(), 110u);
  EXPECT_EQ(Vorel::peoeParameterTable().size(), 32u);
}

TEST(VorelCrippenTypes, RepresentativeGroupsTakeTheirPublishedTypes) {
  // Types of every atom, implicit hydrogens after the heavy atoms in the
  // order of their atoms, as RDKit's matcher assigns them with the same
  // patterns on the molecule with hydrogens.
  struct Case {
    const char* molecule;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"ethanol", {"C1", "C3", "O2", "H1", "H1", "H1", "H1", "H1", "H2"}},
      {"acetate", {"C1", "C5", "O9", "O12", "H1", "H1", "H1"}},
      {"pyridone", {"N11", "C25", "O8", "C18", "C18", "C18", "C18", "H3", "H1", "H1", "H1", "H1"}},
      {"chlorobenzene",
       {"C18", "C18", "C18", "C15", "Cl", "C18", "C18", "H1", "H1", "H1", "H1", "H1"}},
      {"nitromethane", {"C3", "N13", "O5", "O5", "H1", "H1", "H1"}},
      {"acetonitrile", {"C1", "C7", "N9", "H1", "H1", "H1"}},
      {"dimethylsulfone", {"C3", "S2", "O6", "O6", "C3", "H1", "H1", "H1", "H1", "H1", "H1"}},
      {"acetamidinium", {"C1", "C5", "N1", "N10", "H1", "H1", "H1", "H3", "H3", "H3", "H3"}},
      {"pyrrole", {"N11", "C18", "C18", "C18", "C18", "H3", "H1", "H1", "H1", "H1"}},
      {"acetamide", {"C1", "C5", "O9", "N1", "H1", "H1", "H1", "H3", "H3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.molecule);
    const auto compound = build(c.molecule);
    const Vorel::ChemGraph graph(*compound);
    std::vector<const char*> labels;
    // Fills one label per graph atom, in graph order: heavy atoms first, then hydrogens. The
    // labels are copied into strings so the comparison checks text, not pointers.
    Vorel::crippenContributions(graph, &labels);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.end()), c.labels);
  }
}

// Reference values for one molecule. The charge and logp vectors hold one entry per heavy atom, in
// the atom order of molecules().
struct Reference {
  const char* molecule;
  std::vector<double> charges;  // RDKit, implicit hydrogens' charges added
  std::vector<double> logp;     // RDKit, hydrogens' contributions added
  double molLogP;
};

// Each name must be a key of molecules(). Molecules without an entry here are used only by the
// typing and matching tests.
const std::vector<Reference>& references() {
  static const std::vector<Reference> table = {
      {"ethanol", {0.034281, 0.152360, -0.186641}, {0.51310, 0.04250, -0.55700}, -0.00140},
      {"acetate",
       {0.062675, 0.038279, -0.550477, -0.550477},
       {0.51310, -0.27830, -0.15260, -1.32600},
       -1.24380},
      {"pyridone",
       {-0.159971, 0.247394, -0.269642, 0.071372, 0.007177, 0.017969, 0.085700},
       {-0.10970, -0.81860, 0.17880, 0.28110, 0.28110, 0.28110, 0.28110},
       0.37490},
      {"pyridine",
       {0.003171, 0.020076, 0.110707, -0.264737, 0.110707, 0.020076},
       {0.28110, 0.28110, 0.28110, -0.32390, 0.28110, 0.28110},
       1.08160},
      {"chlorobenzene",
       {0.000106, 0.001534, 0.020312, 0.040548, -0.084344, 0.020312, 0.001534},
       {0.28110, 0.28110, 0.28110, 0.24500, 0.68950, 0.28110, 0.28110},
       2.34000},
      {"methylammonium", {0.328678, 0.671322}, {0.16550, -1.30740}, -1.14190},
      {"nitromethane",
       {0.513391, 0.016283, -0.264837, -0.264837},
       {0.16550, -0.33960, 0.03350, 0.03350},
       -0.10710},
      {"acetonitrile", {0.139944, 0.058715, -0.198658}, {0.51310, 0.00170, 0.01508}, 0.52988},
      {"dimethylsulfone",
       {0.157362, 0.144104, -0.229414, -0.229414, 0.157362},
       {0.16550, -0.00240, -0.33390, -0.33390, 0.16550},
       -0.33920},
      {"acetamidinium",
       {0.143770, 0.234571, 0.310830, 0.310830},
       {0.51310, -0.27830, -0.59060, -1.52160},
       -1.87740},
  };
  return table;
}

// A parameterised fixture: each Reference becomes one test, named after its molecule.
class VorelChargeLogP : public testing::TestWithParam<Reference> {};

TEST_P(VorelChargeLogP, CalculatorsAgreeWithRDKit) {
  const Reference& ref = GetParam();
  Vorel::PropertyManager& pm = Vorel::PropertyManager::instance();
  // The properties are only read, never set, so each value comes from the calculator that serves
  // its key.
  const Vorel::PropertyKey q = pm.getCalculablePropertyKey("A_QTOT", "", "");
  const Vorel::PropertyKey p = pm.getCalculablePropertyKey("A_XLOGP", "", "");
  const auto compound = build(ref.molecule);
  // Guards the index loop below. A mismatch between molecules() and references() stops here
  // instead of reading past ref.charges or ref.logp.
  ASSERT_EQ(compound->nAtom(), ref.charges.size());
  double charge_sum = 0.0, formal_sum = 0.0, logp_sum = 0.0;
  for (std::size_t i = 0; i < compound->nAtom(); ++i) {
    const Vorel::Atom& atom = compound->atom(i);
    const GalyxBase::Any& charge = atom.getProperty(q);
    // The charge must be stored as a DoubleAny specifically, not as another numeric type.
    EXPECT_EQ(charge.typeText(), "DoubleAny");
    EXPECT_NEAR(charge.toDouble(), ref.charges[i], 1e-5) << "charge of atom " << i;
    EXPECT_NEAR(atom.getProperty(p).toDouble(), ref.logp[i], 1e-5) << "logP of atom " << i;
    charge_sum += charge.toDouble();
    formal_sum += atom.formalCharge();
    logp_sum += atom.getProperty(p).toDouble();
  }
  // Partial charges only move charge between atoms. Example: acetate gives 0.062675 + 0.038279 −
  // 0.550477 − 0.550477 = −1.0, its formal charge.
  EXPECT_NEAR(charge_sum, formal_sum, 1e-9);
  const double total =
      compound->getProperty(pm.getCalculablePropertyKey("M_XLOGP", "", "")).toDouble();
  EXPECT_NEAR(total, ref.molLogP, 1e-5);
  // The molecular value must be the sum of the atomic values. Example: ethanol gives 0.51310 +
  // 0.04250 − 0.55700 = −0.00140.
  EXPECT_NEAR(total, logp_sum, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Molecules, VorelChargeLogP, testing::ValuesIn(references()),
                         [](const testing::TestParamInfo<Reference>& info) {
                           // The molecule name becomes the test name, so it must be a valid
                           // test-name identifier.
                           return std::string(info.param.molecule);
                         });

TEST(VorelChargeLogPCalculators, ExplicitAndImplicitHydrogensGiveTheSameUnitedAtoms) {
  // Ethanol with every hydrogen an atom: heavy atom + its hydrogens equals the
  // united-atom value of the compound without hydrogen atoms.
  const auto bare = build("ethanol");
  // Explicit hydrogens 3-5 sit on C0, 6-7 on C1 and 8 on O2.
  const auto full = buildCompound({{6}, {6}, {8}, {1}, {1}, {1}, {1}, {1}, {1}},
                                  {{0, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 6}, {1, 7}, {2, 8}});
  Vorel::PropertyManager& pm = Vorel::PropertyManager::instance();
  for (const char* property : {"A_QTOT", "A_XLOGP"}) {
    SCOPED_TRACE(property);
    const Vorel::PropertyKey key = pm.getCalculablePropertyKey(property, "", "");
    // owned[i] lists heavy atom i of `full` followed by its hydrogen atoms. Example: {2, 8} sums
    // O2 and its hydroxyl hydrogen.
    const std::vector<std::vector<int>> owned = {{0, 3, 4, 5}, {1, 6, 7}, {2, 8}};
    for (std::size_t i = 0; i < 3; ++i) {
      double united = 0.0;
      for (int k : owned[i])
        united += full->atom(static_cast<std::size_t>(k)).getProperty(key).toDouble();
      EXPECT_NEAR(bare->atom(i).getProperty(key).toDouble(), united, 1e-9) << "atom " << i;
    }
  }
}

TEST(VorelChargeLogPCalculators, RegisteredAfterTheFrameworkBasicsAndRejectEmptyCompounds) {
  Vorel::PropertyManager& pm = Vorel::PropertyManager::instance();
  // The listed names follow registration order. The two calculators under test must sit at
  // positions 2 and 3, after two calculators registered before them.
  const std::vector<std::string> names = pm.calculatorNames();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[2], "CalcPartialCharges");
  EXPECT_EQ(names[3], "CalcAtomicLogP");
  // Exactly one calculator serves each property, so nothing else can supply these values.
  EXPECT_EQ(pm.calculatorsFor("A_QTOT"), std::vector<std::string>{"CalcPartialCharges"});
  EXPECT_EQ(pm.calculatorsFor("M_XLOGP"), std::vector<std::string>{"CalcAtomicLogP"});
  // A default-constructed compound has no atoms.
  Vorel::Compound empty;
  try {
    empty.getProperty(pm.getCalculablePropertyKey("M_XLOGP", "", ""));
    // Reached only if no exception was thrown.
    FAIL() << "no exception";
  } catch (const Vorel::CalculationFailedException& e) {
    // The message must name the failing calculator and the reason.
    EXPECT_STREQ(e.what(), "Calculation failed in CalcAtomicLogP: compound has no atoms");
  }
}

TEST(VorelChargeLogPCalculators, AtomsWithoutParametersKeepTheirChargeAndStayFinite) {
  // A zinc between two chlorides: no PEOE parameters for Zn, no NaN either.
  const auto compound = buildCompound({{17}, {30}, {17}}, {{0, 1}, {1, 2}});
  const Vorel::PropertyKey q =
      Vorel::PropertyManager::instance().getCalculablePropertyKey("A_QTOT", "", "");
  for (std::size_t i = 0; i < 3; ++i) {
    // Compared exactly: every atom, the chlorines included, must come out at exactly 0.0. This
    // covers the zinc, which has no parameters, as well as the chlorines bonded to it.
    EXPECT_EQ(compound->atom(i).getProperty(q).toDouble(), 0.0) << "atom " << i;
  }
}

}  // namespace
