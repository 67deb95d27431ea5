// Hückel molecular orbital (HMO) pi bond orders: resonance structures reached
// by lone-pair shifts choose each atom's HMO parameters; per pi system the
// Hückel matrix (alpha_X = alpha_C + h beta, beta_XY = k beta) is diagonalised
// and the aufbau occupation gives Coulson bond orders p_ab = sum n_i c_ai c_bi
// (Streitwieser, Molecular Orbital Theory for Organic Chemists, 1961).
#include "dravin/prep/hmo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/queries.h"
#include "dravin/data/elements.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/prep/geometry.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/symeigen.h"

namespace Dravin::Implementation {
namespace {

void changeBondOrder(_CT* ct, int a, int b, int delta) {
  const int pa = neighbourPlace(ct, a, b);
  const int pb = neighbourPlace(ct, b, a);
  if (pa >= 0) atomOf(ct, a).bondOrder[pa] += delta;
  if (pb >= 0) atomOf(ct, b).bondOrder[pb] += delta;
}

// The lone-pair shift of meso() without messages.
void shiftPath(_CT* ct, int* pi, const std::vector<int>& path, int undo) {
  const int sign = undo ? -1 : 1;
  const std::size_t bonds = path.size() - 1;
  for (std::size_t i = 0; i < bonds; ++i) {
    const int delta = (i % 2 == 0 ? 1 : -1) * sign;
    changeBondOrder(ct, path[i], path[i + 1], delta);
  }
  CTAtom& source = atomOf(ct, path.front());
  CTAtom& goal = atomOf(ct, path.back());
  source.freeElectrons -= 2 * sign;
  source.charge += sign;
  // An even number of bonds means the goal was reached over a double bond,
  // which gives its pi pair to the goal as a lone pair.
  if (bonds % 2 == 0) goal.freeElectrons += 2 * sign;
  goal.charge -= sign;
  pi[path.front()] = pi_electrons_by_bonds(ct, path.front());
  pi[path.back()] = pi_electrons_by_bonds(ct, path.back());
}

std::string pathText(const std::vector<int>& path) {
  std::string text;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) text += "-";
    text += std::to_string(path[i]);
  }
  return text;
}

// Resonance structures of one pi system reachable by lone-pair shifts.
class MesomerSearch {
 public:
  MesomerSearch(_CT* scratch, int* pi, int system, const std::vector<int>& atoms,
                const std::vector<std::pair<int, int>>& bonds)
      : ct_(scratch), pi_(pi), system_(system), atoms_(atoms), bonds_(bonds) {}

  // Explores the structures depth first and sets piFlags of the system's
  // atoms for every pi count they reach.
  void run() {
    struct Applied {
      std::vector<int> path;
      int source_pi;
      int goal_pi;
    };
    std::set<std::vector<int>> seen;
    seen.insert(key());
    recordFlags();
    std::vector<Applied> applied;
    while (static_cast<int>(seen.size()) < kMaxMesomericStructures) {
      // A shift that lets an atom reach a pi count it has not reached goes
      // first: when the bound stops the search, the counts of every part of
      // the system have been visited rather than all combinations of its
      // first few groups. Such a structure cannot have been seen (every
      // structure seen had its counts recorded), so it needs no key; only
      // the other shifts are checked against the structures seen.
      std::vector<int> chosen;
      auto take = [&chosen](const std::vector<int>& path) {
        chosen = path;
        return true;
      };
      if (!forEachCandidate([&](const std::vector<int>& p) { return widens(p) && take(p); })) {
        forEachCandidate(
            [&](const std::vector<int>& p) { return leadsToUnseen(p, seen) && take(p); });
      }
      if (!chosen.empty()) {
        const std::vector<int>& path = chosen;
        const int source_pi = pi_[path.front()];
        const int goal_pi = pi_[path.back()];
        meso(ct_, pi_, path, 0);
        seen.insert(key());
        applied.push_back({path, source_pi, goal_pi});
        recordFlags();
        continue;
      }
      if (applied.empty()) break;
      const Applied last = applied.back();
      applied.pop_back();
      meso(ct_, pi_, last.path, 1);
      pi_[last.path.front()] = last.source_pi;
      pi_[last.path.back()] = last.goal_pi;
    }
  }

 private:
  std::vector<int> key() const {
    std::vector<int> k;
    k.reserve(bonds_.size() + atoms_.size());
    for (const auto& [a, b] : bonds_) {
      const int place = neighbourPlace(ct_, a, b);
      k.push_back(place < 0 ? 0 : atomOf(ct_, a).bondOrder[place]);
    }
    for (int a : atoms_) k.push_back(atomOf(ct_, a).freeElectrons);
    return k;
  }

  // True when shifting along `path` would give its source or goal a pi
  // count not recorded yet (only their counts change). Only the bond each
  // end shares with the path changes for that end, so the counts are worked
  // out without shifting.
  bool widens(const std::vector<int>& path) const {
    const std::size_t bonds = path.size() - 1;
    const int source = path.front();
    const int goal = path.back();
    // The last bond turns double when its index is even (0-based), else single.
    const int goal_delta = (bonds - 1) % 2 == 0 ? 1 : -1;
    const int goal_free = bonds % 2 == 0 ? 2 : 0;
    return isNewCount(source, piAfterChange(source, path[1], 1, -2)) ||
           isNewCount(goal, piAfterChange(goal, path[bonds - 1], goal_delta, goal_free));
  }

  // Pi count of atom a (as pi_electrons_by_bonds) once its bond to m changes by
  // `delta` and its free electrons by `free_delta`.
  int piAfterChange(int a, int m, int delta, int free_delta) const {
    const CTAtom& rec = atomOf(ct_, a);
    int doubles = 0;
    bool triple = false;
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      const int order = rec.bondOrder[k] + (rec.nbr[k] == m ? delta : 0);
      if (order == 2) ++doubles;
      if (order == 3) triple = true;
    }
    if (triple || doubles == 1) return 1;
    return std::min(rec.freeElectrons + free_delta, 2);
  }

  static bool isNewCount(int a, int count) {
    return count >= 0 && count <= 2 && piFlags[3 * a + count] == 0;
  }

  // True when shifting along `path` leads to a structure not in `seen`. The
  // structure is left as it was.
  bool leadsToUnseen(const std::vector<int>& path, const std::set<std::vector<int>>& seen) {
    const int source_pi = pi_[path.front()];
    const int goal_pi = pi_[path.back()];
    shiftPath(ct_, pi_, path, 0);
    const bool result = seen.count(key()) == 0;
    shiftPath(ct_, pi_, path, 1);
    pi_[path.front()] = source_pi;
    pi_[path.back()] = goal_pi;
    return result;
  }

  void recordFlags() {
    for (int a : atoms_) {
      const int count = pi_[a];
      if (count >= 0 && count <= 2) piFlags[3 * a + count] = 1;
    }
  }

  // Every alternating path (single bond first) from a lone-pair atom to an
  // atom that can take the shifted electrons, in start-atom order, goes to
  // `visit`, which returns true to stop the enumeration (the result then is
  // true). `visit` may shift bonds if it restores them before it returns.
  template <typename Visit>
  bool forEachCandidate(Visit visit) {
    const int n_atoms = ct_->nAtoms;
    std::vector<char> visited(static_cast<std::size_t>(n_atoms) + 1);
    for (int s : atoms_) {
      const CTAtom& start = atomOf(ct_, s);
      if (start.freeElectrons <= 1 || pi_[s] != 2) continue;
      if (!valenceStateAllows(start.element, valence_of(ct_, s) + 1, start.freeElectrons - 2)) {
        continue;
      }
      std::fill(visited.begin(), visited.end(), 0);
      visited[static_cast<std::size_t>(s)] = 1;
      struct Frame {
        int atom;
        int slot;
        int arrival;  // order of the bond the atom was reached over
      };
      std::vector<Frame> stack{{s, 0, 2}};
      std::vector<int> path{s};
      while (!stack.empty()) {
        Frame& frame = stack.back();
        const CTAtom& rec = atomOf(ct_, frame.atom);
        if (frame.slot >= kMaxNeighbours || rec.nbr[frame.slot] == 0) {
          stack.pop_back();
          path.pop_back();
          continue;
        }
        const int m = rec.nbr[frame.slot];
        const int order = rec.bondOrder[frame.slot];
        ++frame.slot;
        const int needed = frame.arrival == 1 ? 2 : 1;
        if (order != needed || visited[static_cast<std::size_t>(m)] || piSystem[m] != system_ ||
            pi_[m] >= 2) {
          continue;
        }
        visited[static_cast<std::size_t>(m)] = 1;
        path.push_back(m);
        const CTAtom& goal = atomOf(ct_, m);
        const int valence = valence_of(ct_, m);
        const bool takes =
            needed == 1 ? valenceStateAllows(goal.element, valence + 1, goal.freeElectrons)
                        : valenceStateAllows(goal.element, valence - 1, goal.freeElectrons + 2);
        if (takes && visit(path)) return true;
        stack.push_back({m, 0, needed});
      }
    }
    return false;
  }

  _CT* ct_;
  int* pi_;
  int system_;
  const std::vector<int>& atoms_;
  const std::vector<std::pair<int, int>>& bonds_;
};

// ---------------------------------------------------------------------------
// Hückel calculation of one pi system.

struct HmoAtom {
  int number;
  int symmetry_class;
  int pi;
  double h;
  std::string key;
};

struct HmoBond {
  int symmetry_key;
  int a;
  int b;
  int ia;  // index of a in the system
  int ib;
  int bond;  // index in bondList
  double p;
  double k;
  std::string key;
};

bool isNitroNitrogen(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  if (rec.element != kNitrogen || geometryType[n] != kGeomTrigonal) return false;
  int oxygens = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int m = rec.nbr[k];
    if (atomOf(currentCT, m).element == kOxygen && neighbourCount(currentCT, m) == 1) ++oxygens;
  }
  return oxygens == 2;
}

bool isNitroOxygen(int n) {
  const CTAtom& rec = atomOf(currentCT, n);
  return rec.element == kOxygen && neighbourCount(currentCT, n) == 1 && isNitroNitrogen(rec.nbr[0]);
}

std::string atomKey(int n) {
  if (isNitroNitrogen(n)) return "N(NITRO)";
  if (isNitroOxygen(n)) return "O(NITRO)";
  std::string key = elementSymbol(atomOf(currentCT, n).element);
  if (piFlags[3 * n + 2]) {
    key += "**";
  } else if (piFlags[3 * n + 1]) {
    key += "*";
  } else if (piFlags[3 * n]) {
    key += "0";
  }
  return key;
}

int possibilityCode(int n) {
  return piFlags[3 * n] + 10 * piFlags[3 * n + 1] + 100 * piFlags[3 * n + 2];
}

const char* classWord(int cls) {
  switch (cls) {
    case kBondClassSingle:
      return "SINGLE  ";
    case kBondClassDouble:
      return "DOUBLE  ";
    case kBondClassDelocalised:
      return "AROMATIC";
    default:
      return "        ";
  }
}

int classOfOrder(double p) {
  if (p == 0.0) return kBondClassUnset;
  if (p < 0.49) return kBondClassSingle;
  if (p < 0.82) return kBondClassDelocalised;
  return kBondClassDouble;
}

void averageSymmetricAtoms(std::vector<HmoAtom>& atoms) {
  std::vector<std::size_t> order(atoms.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return atoms[x].symmetry_class < atoms[y].symmetry_class;
  });
  bool header = false;
  for (std::size_t start = 0; start < order.size();) {
    std::size_t end = start + 1;
    while (end < order.size() &&
           atoms[order[end]].symmetry_class == atoms[order[start]].symmetry_class) {
      ++end;
    }
    bool differ = false;
    double sum = 0.0;
    for (std::size_t i = start; i < end; ++i) {
      sum += atoms[order[i]].h;
      if (atoms[order[i]].h != atoms[order[start]].h) differ = true;
    }
    if (end - start > 1 && differ) {
      const double mean = sum / static_cast<double>(end - start);
      for (std::size_t i = start; i < end; ++i) {
        HmoAtom& a = atoms[order[i]];
        if (hmoTrace) {
          if (!header) message("\nSymmetric atoms\n");
          header = true;
          message("   %3d: %-10s %5.2f -> %5.2f\n", a.number, a.key.c_str(), a.h, mean);
        }
        a.h = mean;
        a.key += " sym";
      }
    }
    start = end;
  }
}

void averageSymmetricBonds(std::vector<HmoBond>& bonds) {
  std::vector<std::size_t> order(bonds.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return bonds[x].symmetry_key < bonds[y].symmetry_key;
  });
  bool header = false;
  for (std::size_t start = 0; start < order.size();) {
    std::size_t end = start + 1;
    while (end < order.size() &&
           bonds[order[end]].symmetry_key == bonds[order[start]].symmetry_key) {
      ++end;
    }
    // The +-0.001 that favours the input's double bonds stays unless the
    // group really differs.
    bool differ = false;
    double sum = 0.0;
    const double first = bonds[order[start]].k;
    for (std::size_t i = start; i < end; ++i) {
      sum += bonds[order[i]].k;
      if (std::fabs(bonds[order[i]].k - first) > 0.003) differ = true;
    }
    if (end - start > 1 && differ) {
      const double mean = sum / static_cast<double>(end - start);
      for (std::size_t i = start; i < end; ++i) {
        HmoBond& b = bonds[order[i]];
        if (hmoTrace) {
          if (!header) message("\nSymmetric bonds\n");
          header = true;
          message("   %2d-%2d %-24s %5.2f -> %5.2f\n", b.a, b.b, b.key.c_str(), b.k, mean);
        }
        b.k = mean;
        b.key += " sym";
      }
    }
    start = end;
  }
}

void solveSystem(int system, const std::vector<int>& members, std::uint32_t* clock_mark) {
  const int n = static_cast<int>(members.size());
  std::vector<int> index_of(static_cast<std::size_t>(currentCT->nAtoms) + 1, -1);
  for (int i = 0; i < n; ++i)
    index_of[static_cast<std::size_t>(members[static_cast<std::size_t>(i)])] = i;

  std::vector<HmoAtom> atoms;
  atoms.reserve(members.size());
  for (int a : members) {
    HmoAtom rec{a, atomOf(currentCT, a).atomWord9, piElectrons[a], 0.0, atomKey(a)};
    const double h = lookupKeyed(rec.key.c_str(), hmoAtomTable);
    if (h == kNoStandardValue) {
      message("\nWARNING hmoboord(): No HMO constant for atom %d: %s\n", a, rec.key.c_str());
      rec.h = rec.pi == 1 ? 0.0 : (rec.pi == 0 ? -1.0 : 1.0);
    } else {
      rec.h = h;
    }
    atoms.push_back(rec);
  }

  std::vector<HmoBond> bonds;
  for (int i = 0; i < nBonds; ++i) {
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    if (piSystem[a] != system || piSystem[b] != system) continue;
    HmoBond rec{};
    rec.a = a;
    rec.b = b;
    rec.ia = index_of[static_cast<std::size_t>(a)];
    rec.ib = index_of[static_cast<std::size_t>(b)];
    rec.bond = i;
    const int ka = atomOf(currentCT, a).atomWord9;
    const int kb = atomOf(currentCT, b).atomWord9;
    rec.symmetry_key = ka != kb ? (ka ^ kb) : ka;
    const int ea = atomOf(currentCT, a).element;
    const int eb = atomOf(currentCT, b).element;
    const bool a_first = ea != eb ? ea < eb : possibilityCode(a) <= possibilityCode(b);
    const std::string& first = atoms[static_cast<std::size_t>(a_first ? rec.ia : rec.ib)].key;
    const std::string& second = atoms[static_cast<std::size_t>(a_first ? rec.ib : rec.ia)].key;
    rec.key = first + "-" + second;
    const double k = lookupKeyed(rec.key.c_str(), hmoBondTable);
    if (k == kNoStandardValue) {
      message("\nWARNING hmoboord(): No HMO constant for bond %d-%d: %s\n", a, b, rec.key.c_str());
      switch (piElectrons[a] + piElectrons[b]) {
        case 1:
          rec.k = 0.5;
          break;
        case 2:
          rec.k = 1.0;
          break;
        case 3:
          rec.k = 0.8;
          break;
        default:
          rec.k = 0.0;
          break;
      }
    } else {
      // Between otherwise equal structures the input's double bonds win.
      rec.k = k + (bondList[3 * i + 2] == 2 ? 0.001 : -0.001);
    }
    bonds.push_back(rec);
  }

  if (hmoTrace) {
    message("\nPI-System no.: %2d (%2d atoms): %3d sec\n", system, n,
            elapsed(clock_mark, 0) / 1000);
  }
  averageSymmetricAtoms(atoms);
  averageSymmetricBonds(bonds);

  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> matrix(nn * nn, 0.0);
  for (std::size_t i = 0; i < nn; ++i) matrix[i * nn + i] = atoms[i].h;
  for (const HmoBond& b : bonds) {
    matrix[static_cast<std::size_t>(b.ia) * nn + static_cast<std::size_t>(b.ib)] = b.k;
    matrix[static_cast<std::size_t>(b.ib) * nn + static_cast<std::size_t>(b.ia)] = b.k;
  }
  std::vector<double> x(nn);
  std::vector<double> c(nn * nn);
  // Systems of fewer than two atoms never get here, and the diagonalisation
  // fails only for an empty matrix.
  (void)symmetric_eigen(n, matrix.data(), x.data(), c.data());

  // Aufbau over levels in descending x; near-degenerate levels form one
  // group that is half-filled before any of its orbitals is doubly occupied.
  int electrons = 0;
  for (int a : members) electrons += piElectrons[a];
  std::vector<int> occupation(nn, 0);
  hmoOccupation(x.data(), n, electrons, occupation.data());

  for (HmoBond& b : bonds) {
    double p = 0.0;
    for (std::size_t i = 0; i < nn; ++i) {
      if (occupation[i] == 0) continue;
      p += occupation[i] * c[static_cast<std::size_t>(b.ia) * nn + i] *
           c[static_cast<std::size_t>(b.ib) * nn + i];
    }
    b.p = p;
    hmoBondOrder[b.bond] = p;
    bondClass[b.bond] = classOfOrder(p);
  }

  // A lone pair that hardly conjugates (ether or thioether next to a pi
  // system) returns to its own geometry.
  for (int a : members) {
    const int e = atomOf(currentCT, a).element;
    if (piElectrons[a] != 2 || !(e == kOxygen || e > kFluorine)) continue;
    bool conjugated = false;
    for (const HmoBond& b : bonds) {
      if ((b.a == a || b.b == a) && b.p > 0.35) conjugated = true;
    }
    if (conjugated) continue;
    geometryType[a] = geomtype(a, 1);
    if (prepMessages) {
      message("INFORMATION hmoboord(): Resetting atom %d to tetrahedral geometry\n", a);
    }
  }

  if (hmoTrace) {
    message("Energy levels and population\n");
    for (std::size_t i = 0; i < nn; ++i) {
      message("   %6.3f %2d ", x[i], occupation[i]);
      message("\n");
    }
    message("\nHMO atom types and alpha's (PiEl012) -- density\n");
    for (std::size_t j = 0; j < nn; ++j) {
      double density = 0.0;
      for (std::size_t i = 0; i < nn; ++i) density += occupation[i] * c[j * nn + i] * c[j * nn + i];
      const int a = atoms[j].number;
      message("   %3d: %-14s %5.2f (%d%d%d) -- %.3f\n", a, atoms[j].key.c_str(), atoms[j].h,
              piFlags[3 * a], piFlags[3 * a + 1], piFlags[3 * a + 2], density);
    }
    message("\nHMO bond orders, bond types, and beta's\n");
    for (const HmoBond& b : bonds) {
      message("   %2d-%2d %-24s %6.3f %s %5.2f\n", b.a, b.b, b.key.c_str(), b.p,
              classWord(bondClass[b.bond]), b.k);
    }
  }
}

}  // namespace

void hmoOccupation(const double* x, int n, int electrons, int* occupation) {
  for (int i = 0; i < n; ++i) occupation[i] = 0;
  for (int start = 0; start < n && electrons > 0;) {
    int end = start + 1;
    while (end < n && x[end - 1] - x[end] < 0.001 * std::fabs(x[end]) + 0.0001) ++end;
    for (int fill = 1; fill <= 2; ++fill) {
      for (int i = start; i < end && electrons > 0; ++i) {
        occupation[i] = fill;
        --electrons;
      }
    }
    start = end;
  }
}

void meso(_CT* ct, int* pi, const std::vector<int>& path, int undo) {
  if (path.size() < 2) return;
  shiftPath(ct, pi, path, undo);
  if (!prepMessages) return;
  const std::string text = pathText(path);
  if (undo) {
    message("INFORMATION meso(): Reset path: source %d goal %d: %s\n", path.front(), path.back(),
            text.c_str());
  } else {
    message("INFORMATION meso(): Equiv. path (source %d, goal %d): %s\n", path.front(), path.back(),
            text.c_str());
  }
}

void hmoboord() {
  const int n_atoms = currentCT->nAtoms;
  std::uint32_t clock_mark = 0;
  elapsed(&clock_mark, 1);

  // Members and bonds of every pi system.
  std::vector<std::vector<int>> members(static_cast<std::size_t>(nPiSystems) + 1);
  std::vector<std::vector<std::pair<int, int>>> system_bonds(static_cast<std::size_t>(nPiSystems) +
                                                             1);
  for (int n = 1; n <= n_atoms; ++n) {
    if (piSystem[n] > 0) members[static_cast<std::size_t>(piSystem[n])].push_back(n);
  }
  for (int i = 0; i < nBonds; ++i) {
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    if (piSystem[a] > 0 && piSystem[a] == piSystem[b]) {
      system_bonds[static_cast<std::size_t>(piSystem[a])].push_back({a, b});
    }
  }

  // Pi-electron counts each atom reaches over the resonance structures.
  for (int i = 0; i < 3 * (n_atoms + 1); ++i) piFlags[i] = 0;
  _CT* scratch = duplicateCT(currentCT);
  std::vector<int> scratch_pi(piElectrons, piElectrons + n_atoms + 1);
  for (int s = 1; s <= nPiSystems; ++s) {
    MesomerSearch search(scratch, scratch_pi.data(), s, members[static_cast<std::size_t>(s)],
                         system_bonds[static_cast<std::size_t>(s)]);
    search.run();
  }
  freeCT(scratch);

  for (int i = 0; i < nBonds; ++i) {
    hmoBondOrder[i] = 0.0;
    bondClass[i] = kBondClassUnset;
  }

  for (int s = 1; s <= nPiSystems; ++s) {
    if (members[static_cast<std::size_t>(s)].size() < 2) continue;
    solveSystem(s, members[static_cast<std::size_t>(s)], &clock_mark);
  }
}

}  // namespace Dravin::Implementation
