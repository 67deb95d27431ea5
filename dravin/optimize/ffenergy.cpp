// Energy, gradient and per-atom blocks of the pseudo force field summed over
// the work lists.
#include <algorithm>

#include "dravin/ct/ct.h"
#include "dravin/optimize/ffterms.h"
#include "dravin/optimize/forcefield.h"

namespace Dravin::Implementation {

// Each energy call takes its term by non-const reference because it refreshes cached values in the
// term (dsq or the triple-product vectors); the partial sums and the total are left in module
// state.
double ffEnergy(const double* x) {
  energyDistance = energyPlanar = energyTorsion = energyVdw = 0.0;
  for (DistanceTerm& t : distanceTerms) energyDistance += distanceEnergy(t, x);
  for (PlanarTerm& t : planarTerms) energyPlanar += planarEnergy(t, x);
  for (TorsionTerm& t : torsionTerms) energyTorsion += torsionEnergy(t, x);
  for (VdwPair& p : vdwPairs) energyVdw += vdwEnergy(p, x);
  energyTotal = energyDistance + energyPlanar + energyTorsion + energyVdw;
  return energyTotal;
}

// This only adds to `gradient`, so the caller must zero it first, as ffGradient does.
void ffKindGradient(TermKind kind, const double* x, double* gradient) {
  switch (kind) {
    case TermKind::kDistance:
      for (const DistanceTerm& t : distanceTerms) distanceGradient(t, x, gradient);
      break;
    case TermKind::kPlanar:
      for (const PlanarTerm& t : planarTerms) planarGradient(t, x, gradient);
      break;
    case TermKind::kTorsion:
      for (const TorsionTerm& t : torsionTerms) torsionGradient(t, x, gradient);
      break;
    case TermKind::kVdw:
      for (const VdwPair& p : vdwPairs) vdwGradient(p, x, gradient);
      break;
  }
}

void ffGradient(const double* x, double* gradient) {
  // Zeroing is required because every kind only accumulates; 3 nAtoms doubles match the coordinate
  // layout.
  std::fill(gradient, gradient + 3 * currentCT->nAtoms, 0.0);
  for (TermKind kind :
       {TermKind::kDistance, TermKind::kPlanar, TermKind::kTorsion, TermKind::kVdw}) {
    ffKindGradient(kind, x, gradient);
  }
}

void TermIndex::build(int n_atoms) {
  // There is one list per atom plus an unused slot 0, so 1-based atom numbers index directly. The
  // lists store term indices, so the index must be rebuilt whenever the work lists change.
  const std::size_t size = static_cast<std::size_t>(n_atoms) + 1;
  for (auto* lists : {&distance_, &planar_, &torsion_, &vdw_}) lists->assign(size, {});
  // Each term once per distinct atom of it.
  auto add = [](std::vector<std::vector<int>>& lists, std::initializer_list<int> atoms, int t) {
    // An atom repeated within one term is listed once, because addAtom already sums every position
    // of that atom; listing it twice would double its gradient and block. Four slots cover the
    // largest term.
    int seen[4] = {0, 0, 0, 0};
    int n = 0;
    for (int a : atoms) {
      if (std::find(seen, seen + n, a) != seen + n) continue;
      seen[n++] = a;
      lists[static_cast<std::size_t>(a)].push_back(t);
    }
  };
  for (std::size_t t = 0; t < distanceTerms.size(); ++t) {
    add(distance_, {distanceTerms[t].i, distanceTerms[t].j}, static_cast<int>(t));
  }
  for (std::size_t t = 0; t < planarTerms.size(); ++t) {
    const int* p = planarTerms[t].p;
    add(planar_, {p[0], p[1], p[2], p[3]}, static_cast<int>(t));
  }
  for (std::size_t t = 0; t < torsionTerms.size(); ++t) {
    const int* p = torsionTerms[t].p;
    add(torsion_, {p[0], p[1], p[2], p[3]}, static_cast<int>(t));
  }
  for (std::size_t t = 0; t < vdwPairs.size(); ++t) {
    add(vdw_, {vdwPairs[t].i, vdwPairs[t].j}, static_cast<int>(t));
  }
}

// This only adds to g and h; gradient and block zero their own output before calling it.
void TermIndex::both(const double* x, int atom, double g[3], double h[6]) const {
  const std::size_t a = static_cast<std::size_t>(atom);
  for (int t : distance_[a])
    distanceAtom(distanceTerms[static_cast<std::size_t>(t)], x, atom, g, h);
  for (int t : planar_[a]) planarAtom(planarTerms[static_cast<std::size_t>(t)], x, atom, g, h);
  for (int t : torsion_[a]) torsionAtom(torsionTerms[static_cast<std::size_t>(t)], x, atom, g, h);
  for (int t : vdw_[a]) vdwAtom(vdwPairs[static_cast<std::size_t>(t)], x, atom, g, h);
}

void TermIndex::gradient(const double* x, int atom, double g[3]) const {
  // The block is computed anyway and thrown away, just as block discards the gradient it computes.
  double h[6] = {};
  g[0] = g[1] = g[2] = 0.0;
  both(x, atom, g, h);
}

void TermIndex::block(const double* x, int atom, double h[6]) const {
  double g[3] = {};
  std::fill(h, h + 6, 0.0);
  both(x, atom, g, h);
}

}  // namespace Dravin::Implementation
