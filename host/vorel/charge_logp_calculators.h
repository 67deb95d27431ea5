// Calculators of the framework for atomic partial charges (A_QTOT, Gasteiger-
// Marsili PEOE) and atomic hydrophobicity contributions (A_XLOGP and the
// molecule's logP M_XLOGP, Wildman-Crippen).
//
// Reading them from another calculator (e.g. a surface calculator):
//
//   PropertyManager& pm = PropertyManager::instance();
//   const PropertyKey q = pm.getCalculablePropertyKey("A_QTOT", "", "");
//   const PropertyKey p = pm.getCalculablePropertyKey("A_XLOGP", "", "");
//   for (auto it = compound.beginAtom(); it != compound.endAtom(); ++it) {
//     const double charge = it->getProperty(q).toDouble();  // DoubleAny, e
//     const double logp = it->getProperty(p).toDouble();    // DoubleAny
//   }
//
// The first read of either property computes it for every atom of the
// compound at once; the values stay cached on the atoms until a structural
// change. Every atom gets a value (0 where a method has no parameters). Both
// calculators throw CalculationFailedException only for a compound of no atoms.
//
// Hydrogens: the methods need every hydrogen. A hydrogen the compound carries
// as an atom gets its own value; hydrogens it leaves implicit (free electrons
// standing for them, see implicitHydrogens in vorel/chem_graph.h) take part in
// the calculation as if they were atoms and their values are added to the
// atom they belong to (united atom). So the charges of a compound always sum
// to its total formal charge and the contributions to its logP, whichever way
// its hydrogens are written.
#pragma once

#include <vector>

#include "vorel/calculator.h"
#include "vorel/compound.h"

namespace Vorel {

class ChemGraph;

/// "CalcPartialCharges": A_QTOT, the partial charge of every atom in units of
/// the elementary charge, a `double` (GalyxBase::ScalarAny<double>, type text
/// "DoubleAny"), by partial equalisation of orbital electronegativity
/// (Gasteiger & Marsili, Tetrahedron 36 (1980) 3219): 12 iterations with the
/// damping factor halved each time, starting from the formal charges (spread
/// evenly over like atoms of a conjugated charged group such as an amidinium).
/// Parameters by element and hybridisation; an atom without parameters keeps
/// its starting charge and exchanges none.
class VOREL_API CalcPartialCharges : public CompoundCalculator {
 public:
  using CompoundCalculator::CompoundCalculator;
  ~CalcPartialCharges() override;
  static CalculatorInfo* init();
  void calcForCompound(Compound& compound) override;
};

/// "CalcAtomicLogP": A_XLOGP, the contribution of every atom to the
/// octanol/water partition coefficient logP, a `double` ("DoubleAny"), and
/// M_XLOGP, their sum on the compound (Wildman & Crippen, J. Chem. Inf.
/// Comput. Sci. 39 (1999) 868). Each atom takes the value of the first of the
/// published atom types (SMARTS, in their order) that matches it; an atom no
/// type matches contributes 0.
class VOREL_API CalcAtomicLogP : public CompoundCalculator {
 public:
  using CompoundCalculator::CompoundCalculator;
  ~CalcAtomicLogP() override;
  static CalculatorInfo* init();
  void calcForCompound(Compound& compound) override;
};

/// PEOE charges of every atom of the typing graph (implicit hydrogens
/// included, not folded into their atoms).
VOREL_API std::vector<double> peoeCharges(const ChemGraph& graph);

/// Wildman-Crippen contribution of every atom of the typing graph, and the
/// label of the type it took ("" when none matched) in `labels` when given.
VOREL_API std::vector<double> crippenContributions(const ChemGraph& graph,
                                                   std::vector<const char*>* labels = nullptr);

}  // namespace Vorel
