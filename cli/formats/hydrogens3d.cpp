// Places the hydrogens that the front end added to a 3D record on the
// record's own heavy-atom coordinates: standard X-H lengths, directions from
// the parent's given neighbours (tetrahedral, trigonal or linear), free
// rotors turned to the least crowded (staggered) position.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "cli/formats/molecule.h"
#include "dravin/misc/vec3.h"

namespace Dravin::Cli {

namespace {

using Dravin::Implementation::kPi;
using Dravin::Implementation::Vec3;

/// X-H bond length in Angstrom (microwave and neutron-diffraction values;
/// the covalent radii's sum for the rest).
double hydrogen_bond_length(int element) {
  switch (element) {
    case 1:
      return 0.74;
    case 5:
      return 1.19;
    case 6:
      return 1.09;
    case 7:
      return 1.01;
    case 8:
      return 0.96;
    case 9:
      return 0.92;
    case 14:
      return 1.48;
    case 15:
      return 1.42;
    case 16:
      return 1.34;
    case 17:
      return 1.27;
    case 32:
      return 1.53;
    case 33:
      return 1.52;
    case 34:
      return 1.47;
    case 35:
      return 1.41;
    case 53:
      return 1.61;
    default:
      return 1.10;
  }
}

Vec3 position(const MolAtom& a) {
  return {a.x, a.y, a.z};
}

/// A unit vector perpendicular to unit vector `u`, taken from the coordinate
/// axis least aligned with it.
Vec3 any_perpendicular(const Vec3& u) {
  const double ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
  const Vec3 axis = ax <= ay && ax <= az ? Vec3{1, 0, 0} : ay <= az ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
  return unit(cross(u, axis));
}

/// Electron domains about an atom: 2 linear, 3 trigonal, 4 tetrahedral.
/// Multiple bonds decide; a nitrogen with single bonds only and a multiply
/// bonded neighbour (amide, aniline, enamine, amidine) is trigonal when it
/// has three ligands.
int domains(const Molecule& mol, const std::vector<std::vector<std::pair<int, int>>>& bonds,
            int atom, int ligands) {
  int doubles = 0, triples = 0, aromatic = 0;
  for (const auto& [other, order] : bonds[static_cast<std::size_t>(atom)]) {
    (void)other;
    if (order == 2) ++doubles;
    if (order == 3) ++triples;
    if (order == kBondAromaticCode) ++aromatic;
  }
  if (triples > 0 || doubles >= 2) return 2;
  if (doubles > 0 || aromatic > 0) return 3;
  const MolAtom& a = mol.atoms[static_cast<std::size_t>(atom)];
  if (a.element == 7 && a.charge == 0 && ligands == 3) {
    for (const auto& [other, order] : bonds[static_cast<std::size_t>(atom)]) {
      (void)order;
      for (const auto& [next, next_order] : bonds[static_cast<std::size_t>(other)]) {
        (void)next;
        if (next_order == 2 || next_order == kBondAromaticCode) return 3;
      }
    }
  }
  return 4;
}

/// Crowding of hydrogens at `places`: the sum of (1/d)^6 over the given
/// atoms other than the parent within 8 Angstrom. Sums over atoms, so the
/// value does not depend on the numbering.
double crowding(const std::vector<Vec3>& places, const std::vector<Vec3>& around) {
  double e = 0.0;
  for (const Vec3& h : places) {
    for (const Vec3& p : around) {
      const double d2 = std::max(dot(h - p, h - p), 0.01);
      if (d2 > 64.0) continue;
      e += 1.0 / (d2 * d2 * d2);
    }
  }
  return e;
}

/// The `count` least crowded of `candidates` (unit directions from `centre`
/// at `length`), in the candidates' order.
std::vector<Vec3> least_crowded(const std::vector<Vec3>& candidates, std::size_t count,
                                const Vec3& centre, double length,
                                const std::vector<Vec3>& around) {
  std::vector<std::pair<double, std::size_t>> scored;
  for (std::size_t k = 0; k < candidates.size(); ++k)
    scored.push_back({crowding({centre + candidates[k] * length}, around), k});
  std::stable_sort(scored.begin(), scored.end());
  std::vector<std::size_t> chosen;
  for (std::size_t k = 0; k < count && k < scored.size(); ++k) chosen.push_back(scored[k].second);
  std::sort(chosen.begin(), chosen.end());
  std::vector<Vec3> out;
  for (std::size_t k : chosen) out.push_back(candidates[k]);
  return out;
}

/// Directions of `count` hydrogens on a free rotor about the bond to a
/// neighbour X (unit vector `u`): each at `angle` from the axis -u, `places`
/// places spaced evenly about it, the first `count` of them taken. `beyond`
/// are X's other given neighbours and `x_domains` X's geometry: on a
/// tetrahedral X the rotor is staggered against them (the three-fold mean of
/// their azimuths, so flattened or uneven substituents count alike), on a
/// trigonal X one place lies in X's plane; of those turns the least crowded
/// is taken. Without such a reference (a linear X, nothing beyond) the
/// least crowded turn is searched (a coarse scan, then a golden-section
/// search about its best step).
std::vector<Vec3> rotor(const Vec3& u, int places, std::size_t count, double angle,
                        const Vec3& centre, double length, const std::vector<Vec3>& around,
                        const std::vector<Vec3>& beyond, int x_domains) {
  const Vec3 a = any_perpendicular(u);
  const Vec3 b = cross(u, a);
  const double step = 2.0 * kPi / places;
  auto directions = [&](double psi) {
    std::vector<Vec3> out;
    for (std::size_t k = 0; k < count; ++k) {
      const double t = psi + static_cast<double>(k) * step;
      out.push_back(-u * std::cos(angle) + (a * std::cos(t) + b * std::sin(t)) * std::sin(angle));
    }
    return out;
  };
  auto energy = [&](double psi) {
    std::vector<Vec3> at;
    for (const Vec3& d : directions(psi)) at.push_back(centre + d * length);
    return crowding(at, around);
  };

  // Turns set by X's other bonds: their azimuths about the axis.
  const int fold = x_domains == 4 ? 3 : x_domains == 3 ? 2 : 0;
  if (fold > 0 && places == 3) {
    double sx = 0.0, sy = 0.0;
    for (const Vec3& v : beyond) {
      const Vec3 w = v - u * dot(v, u);
      if (norm(w) < 1e-3) continue;
      const double phi = std::atan2(dot(w, b), dot(w, a));
      sx += std::cos(fold * phi);
      sy += std::sin(fold * phi);
    }
    if (std::hypot(sx, sy) > 0.2) {
      const double mean = std::atan2(sy, sx);
      std::vector<double> turns;
      if (fold == 3) {
        // Staggered: 60 degrees off each substituent.
        for (int k = 0; k < 3; ++k) turns.push_back((mean + kPi) / 3.0 + k * 2.0 * kPi / 3.0);
      } else {
        // One place in X's plane.
        for (int k = 0; k < 6; ++k) turns.push_back(mean / 2.0 + k * kPi / 3.0);
      }
      double best = turns[0], best_e = energy(turns[0]);
      for (std::size_t k = 1; k < turns.size(); ++k) {
        const double e = energy(turns[k]);
        if (e < best_e) best_e = e, best = turns[k];
      }
      return directions(best);
    }
  }

  const int coarse = 72;
  const double width = 2.0 * kPi / coarse;
  double best = 0.0, best_e = energy(0.0);
  for (int k = 1; k < coarse; ++k) {
    const double psi = k * width;
    const double e = energy(psi);
    if (e < best_e) best_e = e, best = psi;
  }
  double lo = best - width, hi = best + width;
  const double g = 0.5 * (std::sqrt(5.0) - 1.0);
  for (int k = 0; k < 40; ++k) {
    const double p = hi - g * (hi - lo), q = lo + g * (hi - lo);
    if (energy(p) < energy(q)) {
      hi = q;
    } else {
      lo = p;
    }
  }
  return directions(0.5 * (lo + hi));
}

/// Directions of `count` hydrogens on an atom without given neighbours: a
/// fixed set for the domain count.
std::vector<Vec3> lone_atom(int domain_count, std::size_t count) {
  const double t = 1.0 / std::sqrt(3.0);
  std::vector<Vec3> all;
  if (domain_count == 2) {
    all = {{1, 0, 0}, {-1, 0, 0}};
  } else if (domain_count == 3) {
    all = {{1, 0, 0}, {-0.5, std::sqrt(0.75), 0}, {-0.5, -std::sqrt(0.75), 0}};
  } else {
    all = {{t, t, t}, {-t, -t, t}, {-t, t, -t}, {t, -t, -t}};
  }
  all.resize(std::min(count, all.size()));
  return all;
}

}  // namespace

bool placeAddedHydrogens(Molecule& mol) {
  const std::size_t n = mol.atoms.size();
  std::vector<std::vector<std::pair<int, int>>> bonds(n);
  for (const MolBond& b : mol.bonds) {
    if (b.a < 1 || b.b < 1 || static_cast<std::size_t>(b.a) > n ||
        static_cast<std::size_t>(b.b) > n)
      return false;
    bonds[static_cast<std::size_t>(b.a - 1)].push_back({b.b - 1, b.order});
    bonds[static_cast<std::size_t>(b.b - 1)].push_back({b.a - 1, b.order});
  }
  std::vector<Vec3> placed(n);
  for (std::size_t i = 0; i < n; ++i) placed[i] = position(mol.atoms[i]);
  for (std::size_t p = 0; p < n; ++p) {
    const MolAtom& parent = mol.atoms[p];
    if (parent.added) continue;
    std::vector<std::size_t> hydrogens;
    std::vector<Vec3> given;  // unit vectors to the given neighbours
    for (const auto& [other, order] : bonds[p]) {
      (void)order;
      const MolAtom& o = mol.atoms[static_cast<std::size_t>(other)];
      if (o.added) {
        if (o.element != 1 || bonds[static_cast<std::size_t>(other)].size() != 1) return false;
        hydrogens.push_back(static_cast<std::size_t>(other));
        continue;
      }
      const Vec3 d = position(o) - position(parent);
      if (!(norm(d) > 1e-3)) return false;
      given.push_back(unit(d));
    }
    if (hydrogens.empty()) continue;
    const std::size_t h = hydrogens.size();
    const std::size_t m = given.size();
    const int dom = domains(mol, bonds, static_cast<int>(p), static_cast<int>(m + h));
    if (m + h > static_cast<std::size_t>(dom)) return false;
    const Vec3 centre = position(parent);
    const double length = hydrogen_bond_length(parent.element);
    // The given atoms other than the parent: what the hydrogens keep away from.
    std::vector<Vec3> around;
    for (std::size_t k = 0; k < n; ++k)
      if (k != p && !mol.atoms[k].added) around.push_back(position(mol.atoms[k]));

    std::vector<Vec3> directions;
    Vec3 sum;
    for (const Vec3& u : given) sum += u;
    if (m == 0) {
      directions = lone_atom(dom, h);
    } else if (m == 1) {
      const Vec3& u = given[0];
      // The given neighbour X and its other given bonds (unit vectors).
      std::size_t x = 0;
      int x_ligands = 0;
      for (const auto& [other, order] : bonds[p]) {
        (void)order;
        if (!mol.atoms[static_cast<std::size_t>(other)].added) x = static_cast<std::size_t>(other);
      }
      std::vector<Vec3> beyond;
      for (const auto& [other, order] : bonds[x]) {
        (void)order;
        ++x_ligands;
        const auto y = static_cast<std::size_t>(other);
        if (y == p || mol.atoms[y].added) continue;
        const Vec3 v = position(mol.atoms[y]) - position(mol.atoms[x]);
        if (norm(v) > 1e-3) beyond.push_back(unit(v));
      }
      if (dom == 2) {
        directions = {-u};
      } else if (dom == 3) {
        // In the plane of the neighbour's other bonds (a double bond's plane).
        Vec3 normal;
        for (const Vec3& w : beyond) {
          const Vec3 v = cross(u, w);
          if (norm(v) < 1e-3) continue;
          // Orient every contribution alike so that they add up.
          normal += dot(v, normal) < 0.0 ? -unit(v) : unit(v);
        }
        if (norm(normal) < 1e-3) normal = any_perpendicular(u);
        const Vec3 q = unit(cross(unit(normal), u));
        const double c = std::cos(2.0 * kPi / 3.0), s = std::sin(2.0 * kPi / 3.0);
        directions = least_crowded({u * c + q * s, u * c - q * s}, h, centre, length, around);
      } else {
        directions = rotor(u, 3, h, std::acos(1.0 / 3.0), centre, length, around, beyond,
                           domains(mol, bonds, static_cast<int>(x), x_ligands));
      }
    } else if (m == 2 && dom == 4) {
      // The two tetrahedral places beside the bisector of the given bonds.
      const Vec3 bisector = -unit(sum);
      const Vec3 normal = cross(given[0], given[1]);
      if (norm(bisector) < 1e-9 || norm(normal) < 1e-6) return false;
      const double half = 0.5 * std::acos(-1.0 / 3.0);
      const Vec3 nn = unit(normal);
      directions = least_crowded({bisector * std::cos(half) + nn * std::sin(half),
                                  bisector * std::cos(half) - nn * std::sin(half)},
                                 h, centre, length, around);
    } else if (m == 3 && h == 1) {
      // Perpendicular to the plane through the three bond directions' tips,
      // on the side away from them: the tetrahedral place, also where the
      // given bonds are flattened (the sum of the bond directions is then
      // short and points nowhere in particular).
      const Vec3 normal = cross(given[1] - given[0], given[2] - given[0]);
      if (norm(normal) < 1e-6) return false;
      const Vec3 nn = unit(normal);
      if (norm(sum) > 0.3) {
        directions = {dot(nn, sum) > 0.0 ? -nn : nn};
      } else {
        directions = least_crowded({nn, -nn}, 1, centre, length, around);
      }
    } else {
      // One place left (a trigonal centre): opposite the given bonds' sum.
      if (h != 1 || norm(sum) < 1e-3) return false;
      directions = {-unit(sum)};
    }
    if (directions.size() != h) return false;
    for (std::size_t k = 0; k < h; ++k) placed[hydrogens[k]] = centre + directions[k] * length;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!mol.atoms[i].added) continue;
    mol.atoms[i].x = placed[i].x;
    mol.atoms[i].y = placed[i].y;
    mol.atoms[i].z = placed[i].z;
  }
  return true;
}

}  // namespace Dravin::Cli
