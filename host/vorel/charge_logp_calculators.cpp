// Partial charges by partial equalisation of orbital electronegativity and
// atom-typed logP contributions.
#include "vorel/charge_logp_calculators.h"

#include <cmath>
#include <string>
#include <string_view>

#include "galyxbase/any.h"
#include "galyxbase/literature.h"
#include "vorel/charge_logp_tables.h"
#include "vorel/chem_graph.h"
#include "vorel/exceptions.h"
#include "vorel/smarts.h"

namespace Vorel {

namespace {

// PEOE: iterations, the first damping factor (halved each iteration) and the
// electronegativity of the hydrogen cation (the published value, used in
// place of a + b + c for hydrogen).
constexpr int kPeoeIterations = 12;
constexpr double kPeoeDamping = 0.5;
constexpr double kHydrogenCationElectronegativity = 20.02;

// This scans the table linearly, and a row must match both the element symbol and the mode. Null
// means the atom has no parameters: it keeps its starting charge and exchanges none.
const PeoeParameters* find_parameters(std::string_view element, std::string_view mode) {
  for (const PeoeParameters& row : peoeParameterTable()) {
    if (element == row.element && mode == row.mode) return &row;
  }
  return nullptr;
}

/// The parameter mode of an atom: its hybridisation; hydrogen "*"; a sulfur
/// of another coordination by its oxygens ("so2", "so", else "sp3").
std::string_view peoe_mode(const ChemGraph& graph, std::size_t i) {
  const ChemGraph::AtomData& a = graph.atom(i);
  switch (a.hybridisation) {
    case Hybridisation::sp3:
      return "sp3";
    case Hybridisation::sp2:
      return "sp2";
    case Hybridisation::sp:
      return "sp";
    default:
      break;
  }
  // This is reached only when the hybridisation is none of sp3, sp2 or sp. ChemGraph types a
  // hydrogen with one neighbour as s, so such hydrogens get "*" here.
  if (a.z == 1) return "*";
  if (a.z == 16) {
    int oxygens = 0;
    // Each bond counts once, whatever its order. A sulfur with two oxygen neighbours therefore
    // gives "so2", and one with a single oxygen gives "so".
    for (int e : a.bonds) oxygens += graph.atom(graph.bond(e).other(static_cast<int>(i))).z == 8;
    return oxygens == 2 ? "so2" : oxygens == 1 ? "so" : "sp3";
  }
  return "";
}

/// Starting charges: the formal charges, where a charged atom shares its
/// charge evenly with the atoms of its element two conjugated bonds away (the
/// two nitrogens of an amidinium start at +1/2 each).
std::vector<double> starting_charges(const ChemGraph& graph) {
  const std::size_t n = graph.nAtoms();
  std::vector<double> q(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const ChemGraph::AtomData& a = graph.atom(i);
    // An atom whose charge is already non-zero was given a share by an earlier group, so it does
    // not start a group of its own.
    if (a.charge == 0 || q[i] != 0.0) continue;
    double total = a.charge;
    std::vector<std::size_t> members{i};
    for (int b1 : a.bonds) {
      if (!graph.bond(b1).conjugated) continue;
      const int middle = graph.bond(b1).other(static_cast<int>(i));
      for (int b2 : graph.atom(middle).bonds) {
        if (b2 == b1 || !graph.bond(b2).conjugated) continue;
        const int far = graph.bond(b2).other(middle);
        // Only atoms of the same element as i, reached along i–middle–far with both bonds
        // conjugated, join the group. Their formal charges are added to the total.
        if (graph.atom(far).z == a.z) {
          total += graph.atom(far).charge;
          members.push_back(static_cast<std::size_t>(far));
        }
      }
    }
    // Example: an amidinium N+ (+1) with an uncharged N two conjugated bonds away gives total 1
    // and two members, so each gets 0.5. The group's sum is unchanged.
    for (std::size_t m : members) q[m] = total / static_cast<double>(members.size());
  }
  return q;
}

/// The compiled atom-type patterns, parsed once.
const std::vector<SmartsPattern>& crippen_patterns() {
  // The lambda runs once, on the first call. Patterns keep the order of crippenTypeTable, so
  // pattern t lines up with types[t].
  static const std::vector<SmartsPattern> patterns = [] {
    std::vector<SmartsPattern> out;
    for (const CrippenType& type : crippenTypeTable()) out.emplace_back(type.smarts);
    return out;
  }();
  return patterns;
}

/// Values per compound atom: the graph atom's own plus its implicit hydrogens'.
std::vector<double> united_atoms(const ChemGraph& graph, const std::vector<double>& values) {
  // This relies on ChemGraph keeping compound atoms at their own indices first and appending
  // implicit hydrogens after them with parent set. Example: a carbon with three implicit hydrogens
  // gets its own value plus those three.
  std::vector<double> out(values.begin(),
                          values.begin() + static_cast<std::ptrdiff_t>(graph.nCompoundAtoms()));
  for (std::size_t i = graph.nCompoundAtoms(); i < graph.nAtoms(); ++i) {
    out[static_cast<std::size_t>(graph.atom(i).parent)] += values[i];
  }
  return out;
}

void require_atoms(const Compound& compound, const std::string& calculator) {
  if (compound.nAtom() == 0) throw CalculationFailedException(calculator, "compound has no atoms");
}

}  // namespace

std::vector<double> peoeCharges(const ChemGraph& graph) {
  const std::size_t n = graph.nAtoms();
  std::vector<const PeoeParameters*> params(n, nullptr);
  std::vector<double> cation(n, 0.0);  // electronegativity of the cation, a + b + c
  for (std::size_t i = 0; i < n; ++i) {
    const int z = graph.atom(i).z;
    // Atoms outside the element range, such as dummies with z 0, keep null parameters and a cation
    // value of 0.
    if (z <= 0 || z > kMaxAtomicNumber) continue;
    params[i] = find_parameters(Element(z).symbol(), peoe_mode(graph, i));
    if (params[i] == nullptr) continue;
    cation[i] =
        z == 1 ? kHydrogenCationElectronegativity : params[i]->a + params[i]->b + params[i]->c;
  }
  std::vector<double> q = starting_charges(graph);
  std::vector<double> chi(n, 0.0);
  double damping = kPeoeDamping;
  for (int iteration = 0; iteration < kPeoeIterations; ++iteration) {
    for (std::size_t i = 0; i < n; ++i) {
      const PeoeParameters* p = params[i];
      // All chi values come from the charges at the start of the iteration, before any update. The
      // order in which atoms are updated below therefore does not change them.
      chi[i] = p == nullptr ? 0.0 : p->a + q[i] * (p->b + p->c * q[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (params[i] == nullptr) continue;
      double dq = 0.0;
      for (int e : graph.atom(i).bonds) {
        const std::size_t j = static_cast<std::size_t>(graph.bond(e).other(static_cast<int>(i)));
        if (params[j] == nullptr) continue;
        const double dx = chi[j] - chi[i];
        // Electrons flow to the more electronegative atom, scaled by the
        // cation electronegativity of the atom that gives them.
        const double divisor = dx < 0.0 ? cation[j] : cation[i];
        // For the bond i–j both ends pick the same divisor, so what i gains j loses and the total
        // charge of parametrised atoms stays the same. A divisor that is not positive skips the
        // bond on both sides.
        if (divisor > 0.0) dq += dx / divisor;
      }
      q[i] += damping * dq;
    }
    // The damping is 0.5 in the first iteration, then 0.25, and 0.5^12 in the twelfth, so later
    // iterations move charge less and less.
    damping *= kPeoeDamping;
  }
  return q;
}

std::vector<double> crippenContributions(const ChemGraph& graph, std::vector<const char*>* labels) {
  const std::vector<SmartsPattern>& patterns = crippen_patterns();
  const std::span<const CrippenType> types = crippenTypeTable();
  std::vector<double> out(graph.nAtoms(), 0.0);
  // Every label is reset to "" first, so atoms that no type matches are left with "".
  if (labels != nullptr) labels->assign(graph.nAtoms(), "");
  for (std::size_t i = 0; i < graph.nAtoms(); ++i) {
    for (std::size_t t = 0; t < patterns.size(); ++t) {
      // The first matching type wins and later types are not tried for that atom.
      if (patterns[t].matchesAt(graph, static_cast<int>(i))) {
        out[i] = types[t].logp;
        if (labels != nullptr) (*labels)[i] = types[t].label;
        break;
      }
    }
  }
  return out;
}

CalcPartialCharges::~CalcPartialCharges() = default;

CalculatorInfo* CalcPartialCharges::init() {
  // There is no control-parameter creator, so calculator objects get an empty list.
  auto* info = new CalculatorInfo("CalcPartialCharges", "1.0",
                                  new CalculatorCreatorImpl<CalcPartialCharges>(), nullptr);
  info->setAuthor("Vorel framework");
  info->setDescription(
      "Partial atomic charges by partial equalisation of orbital electronegativity (PEOE)");
  info->addLiterature(GalyxBase::Literature(
      {GalyxBase::Author("Gasteiger", "Johann"), GalyxBase::Author("Marsili", "Mario")},
      "Iterative partial equalization of orbital electronegativity - a rapid access to atomic "
      "charges",
      "Tetrahedron", 36, 1980, 3219, 3228));
  // This name must equal the one passed to getMyPropertyKey in calcForCompound, or that lookup
  // throws.
  info->addPropertyInfo(PropertyInfo("A_QTOT", "e", "Partial atomic charge (Gasteiger-Marsili)",
                                     GalyxBase::ScalarAny<double>(0.0),
                                     Invalidation::onStructuralChange, true));
  return info;
}

void CalcPartialCharges::calcForCompound(Compound& compound) {
  require_atoms(compound, name());
  const ChemGraph graph(compound);
  // The graph charges include implicit hydrogens. Folding them into their parents leaves exactly
  // one value per compound atom, at the compound's indices.
  const std::vector<double> charges = united_atoms(graph, peoeCharges(graph));
  const PropertyKey& key = getMyPropertyKey("A_QTOT");
  for (std::size_t i = 0; i < compound.nAtom(); ++i) {
    compound.atom(i).setProperty(key, GalyxBase::ScalarAny<double>(charges[i]));
  }
}

CalcAtomicLogP::~CalcAtomicLogP() = default;

CalculatorInfo* CalcAtomicLogP::init() {
  auto* info = new CalculatorInfo("CalcAtomicLogP", "1.0",
                                  new CalculatorCreatorImpl<CalcAtomicLogP>(), nullptr);
  info->setAuthor("Vorel framework");
  info->setDescription("Atomic contributions to logP by the Wildman-Crippen atom types");
  info->addLiterature(GalyxBase::Literature(
      {GalyxBase::Author("Wildman", "Scott A."), GalyxBase::Author("Crippen", "Gordon M.")},
      "Prediction of physicochemical parameters by atomic contributions",
      "J. Chem. Inf. Comput. Sci.", 39, 1999, 868, 873));
  info->addPropertyInfo(PropertyInfo("A_XLOGP", "", "Atomic contribution to logP (Wildman-Crippen)",
                                     GalyxBase::ScalarAny<double>(0.0),
                                     Invalidation::onStructuralChange, true));
  info->addPropertyInfo(PropertyInfo("M_XLOGP", "", "Octanol/water logP (Wildman-Crippen)",
                                     GalyxBase::ScalarAny<double>(0.0),
                                     Invalidation::onStructuralChange, true));
  return info;
}

void CalcAtomicLogP::calcForCompound(Compound& compound) {
  require_atoms(compound, name());
  const ChemGraph graph(compound);
  // The contributions of implicit hydrogens are added to their parent atoms, as in
  // CalcPartialCharges.
  const std::vector<double> contributions = united_atoms(graph, crippenContributions(graph));
  const PropertyKey& key = getMyPropertyKey("A_XLOGP");
  double total = 0.0;
  for (std::size_t i = 0; i < compound.nAtom(); ++i) {
    compound.atom(i).setProperty(key, GalyxBase::ScalarAny<double>(contributions[i]));
    // Folding only moves values between entries, so this sum equals the sum over every graph atom.
    total += contributions[i];
  }
  // The molecular value is stored in the same run as the atomic ones.
  compound.setProperty(getMyPropertyKey("M_XLOGP"), GalyxBase::ScalarAny<double>(total));
}

}  // namespace Vorel
