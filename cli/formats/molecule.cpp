// Symbols, isotope masses and valence-rule hydrogen counts of the front end's
// molecule record.
#include "cli/formats/molecule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "dravin/data/elements.h"
#include "dravin/misc/vec3.h"

namespace Dravin::Cli {

namespace {

// Mass number of the most abundant (or longest-lived) isotope per element,
// 0..118; the values RDKit's periodic table reports.
constexpr std::array<short, 119> kCommonMass = {
    0,   1,   4,   7,   9,   11,  12,  14,  16,  19,  20,  23,  24,  27,  28,  31,  32,
    35,  40,  39,  40,  45,  48,  50,  52,  55,  56,  59,  58,  63,  64,  69,  74,  75,
    80,  79,  84,  85,  88,  89,  90,  93,  98,  97,  102, 103, 106, 107, 114, 115, 120,
    121, 130, 127, 132, 133, 138, 139, 140, 141, 142, 145, 152, 153, 158, 159, 164, 165,
    166, 169, 174, 175, 180, 181, 184, 187, 192, 193, 195, 197, 202, 205, 208, 209, 209,
    210, 211, 223, 223, 227, 232, 231, 238, 236, 238, 241, 243, 247, 249, 252, 257, 258,
    259, 262, 267, 268, 271, 270, 269, 278, 281, 281, 285, 284, 289, 288, 293, 292, 294};

/// Elements whose hydrogens follow the valence rules, and whether they may
/// expand their octet (third period and below).
bool rule_element(int element, bool& expands) {
  switch (element) {
    case 1:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      expands = false;
      return true;
    case 14:
    case 15:
    case 16:
    case 17:
    case 33:
    case 34:
    case 35:
    case 52:
    case 53:
      expands = true;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string atomSymbol(const MolAtom& atom) {
  if (!atom.symbol.empty()) return atom.symbol;
  if (atom.element <= 0) return "*";
  return Implementation::elementSymbol(atom.element);
}

int commonIsotopeMass(int element) {
  if (element < 1 || element >= static_cast<int>(kCommonMass.size())) return 0;
  return kCommonMass[static_cast<std::size_t>(element)];
}

int implicitHydrogens(const Molecule& mol, int atom) {
  const MolAtom& a = mol.atoms[static_cast<std::size_t>(atom - 1)];
  if (a.hydrogens >= 0) return a.hydrogens;
  bool expands = false;
  if (!rule_element(a.element, expands)) return 0;
  double sum = 0.0;
  for (const MolBond& b : mol.bonds) {
    if (b.a != atom && b.b != atom) continue;
    sum += b.order == kBondAromaticCode ? 1.5 : b.order;
  }
  const int bonds = static_cast<int>(std::floor(sum));
  // Isoelectronic shift: a charged atom binds like the neutral element with
  // as many valence electrons (N+ like C, O- like F, B- like C).
  const int ve = Implementation::valenceElectrons(a.element) - a.charge;
  if (a.element == 1) return (ve == 1 && bonds == 0) ? 1 : 0;
  if (ve < 1 || ve > 7) return 0;
  int valence = ve <= 4 ? ve : 8 - ve;
  // Third-period atoms expand in steps of two (P 3/5, S 2/4/6, Cl 1/3/5/7)
  // when the bonds already exceed the lowest valence.
  if (expands && ve >= 5) {
    while (valence < bonds && valence + 2 <= ve) valence += 2;
  }
  // A radical centre holds its unpaired electrons where hydrogens would be:
  // one for a doublet, two for a singlet or triplet carbene.
  const int unpaired = a.radical == 2 ? 1 : (a.radical == 1 || a.radical == 3) ? 2 : 0;
  return valence > bonds + unpaired ? valence - bonds - unpaired : 0;
}

void addExplicitHydrogens(Molecule& mol) {
  const int n = static_cast<int>(mol.atoms.size());
  std::vector<int> counts(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) counts[static_cast<std::size_t>(i - 1)] = implicitHydrogens(mol, i);
  for (int i = 1; i <= n; ++i) {
    mol.atoms[static_cast<std::size_t>(i - 1)].hydrogens = 0;
    for (int k = 0; k < counts[static_cast<std::size_t>(i - 1)]; ++k) {
      MolAtom h;
      h.element = 1;
      h.hydrogens = 0;
      h.added = true;
      const MolAtom& parent = mol.atoms[static_cast<std::size_t>(i - 1)];
      h.x = parent.x;
      h.y = parent.y;
      h.z = parent.z;
      mol.atoms.push_back(h);
      MolBond b;
      b.a = i;
      b.b = static_cast<int>(mol.atoms.size());
      mol.bonds.push_back(b);
    }
  }
}

namespace {

using Dravin::Implementation::Vec3;

/// The configuration a drawing shows at `centre` when neighbour `wedged`
/// stands out of the plane by `lift` (positive up); 0 when the drawing is
/// degenerate. Ligands are the neighbours in ascending number, a fourth
/// implicit one opposite the others.
int drawn_configuration(const Molecule& mol, int centre, const std::vector<int>& ligands,
                        int wedged, double lift) {
  const MolAtom& c = mol.atoms[static_cast<std::size_t>(centre - 1)];
  std::vector<Vec3> v;
  for (int n : ligands) {
    const MolAtom& a = mol.atoms[static_cast<std::size_t>(n - 1)];
    const double dx = a.x - c.x, dy = a.y - c.y;
    const double len = std::hypot(dx, dy);
    if (len < 1e-6) return 0;
    v.push_back(Vec3{dx / len, dy / len, n == wedged ? lift : 0.0});
  }
  if (v.size() == 3) {
    const Vec3 h = -(v[0] + v[1] + v[2]);
    const double len = norm(h);
    if (len < 1e-6) return 0;
    v.push_back(h / len);
  }
  const Vec3 a = v[1] - v[0];
  const Vec3 b = v[2] - v[0];
  const Vec3 d = v[3] - v[0];
  // a . (b x d), evaluated in the order of the expanded determinant.
  const double volume = dot(a, cross(b, d));
  if (std::fabs(volume) < 1e-3) return 0;
  return volume > 0 ? 1 : -1;
}

}  // namespace

void assignWedges(Molecule& mol) {
  const std::size_t n = mol.atoms.size();
  std::vector<std::vector<int>> bonds_of(n + 1);
  for (std::size_t k = 0; k < mol.bonds.size(); ++k) {
    MolBond& b = mol.bonds[k];
    if (b.order == 1 && (b.stereo == 1 || b.stereo == 6 || b.stereo == 4)) b.stereo = 0;
    bonds_of[static_cast<std::size_t>(b.a)].push_back(static_cast<int>(k));
    bonds_of[static_cast<std::size_t>(b.b)].push_back(static_cast<int>(k));
  }
  // Ring membership of bonds: a bond is in a ring when its ends stay
  // connected without it (checked only for candidate bonds, small molecules).
  auto in_ring = [&](int skip, int from, int to) {
    std::vector<char> seen(n + 1, 0);
    std::vector<int> stack{from};
    seen[static_cast<std::size_t>(from)] = 1;
    while (!stack.empty()) {
      const int a = stack.back();
      stack.pop_back();
      for (int k : bonds_of[static_cast<std::size_t>(a)]) {
        if (k == skip) continue;
        const MolBond& b = mol.bonds[static_cast<std::size_t>(k)];
        const int other = b.a == a ? b.b : b.a;
        if (other == to) return true;
        if (!seen[static_cast<std::size_t>(other)]) {
          seen[static_cast<std::size_t>(other)] = 1;
          stack.push_back(other);
        }
      }
    }
    return false;
  };
  std::vector<char> wedged_at(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const int centre = static_cast<int>(i) + 1;
    if (mol.atoms[i].configuration == 0) continue;
    const std::vector<int>& mine = bonds_of[static_cast<std::size_t>(centre)];
    if (mine.size() < 3 || mine.size() > 4) continue;
    std::vector<int> ligands;
    for (int k : mine) {
      const MolBond& b = mol.bonds[static_cast<std::size_t>(k)];
      ligands.push_back(b.a == centre ? b.b : b.a);
    }
    std::sort(ligands.begin(), ligands.end());
    // Candidates by preference: plain single bonds not yet wedged at the
    // other end, to atoms without a configuration, outside rings, hydrogens
    // and end atoms first.
    int best = -1, best_score = 1 << 30, best_sign = 0;
    for (int k : mine) {
      const MolBond& b = mol.bonds[static_cast<std::size_t>(k)];
      const int other = b.a == centre ? b.b : b.a;
      if (b.order != 1 || b.stereo != 0 || wedged_at[static_cast<std::size_t>(other)]) continue;
      const MolAtom& o = mol.atoms[static_cast<std::size_t>(other - 1)];
      const int sign = drawn_configuration(mol, centre, ligands, other, 0.8);
      if (sign == 0) continue;
      int score = 0;
      if (o.configuration != 0) score += 100;
      if (in_ring(k, centre, other)) score += 10;
      if (o.element != 1) score += 2;
      if (bonds_of[static_cast<std::size_t>(other)].size() > 1) score += 1;
      if (score < best_score) {
        best = k;
        best_score = score;
        best_sign = sign;
      }
    }
    if (best < 0) continue;
    MolBond& b = mol.bonds[static_cast<std::size_t>(best)];
    if (b.a != centre) std::swap(b.a, b.b);
    b.stereo = best_sign == mol.atoms[i].configuration ? 1 : 6;
    wedged_at[static_cast<std::size_t>(centre)] = 1;
  }
}

void arrangeFragmentsBeside(Molecule& mol) {
  const std::size_t n = mol.atoms.size();
  if (n < 2 || mol.bonds.empty()) return;
  // Connected parts by union-find over the bonds.
  std::vector<std::size_t> root(n);
  for (std::size_t i = 0; i < n; ++i) root[i] = i;
  auto find = [&](std::size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  std::vector<double> lengths;
  for (const MolBond& b : mol.bonds) {
    const std::size_t x = static_cast<std::size_t>(b.a - 1), y = static_cast<std::size_t>(b.b - 1);
    if (x >= n || y >= n) return;
    root[find(x)] = find(y);
    lengths.push_back(std::hypot(mol.atoms[x].x - mol.atoms[y].x, mol.atoms[x].y - mol.atoms[y].y));
  }
  std::vector<std::vector<std::size_t>> parts;
  std::vector<int> part_of(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = find(i);
    if (part_of[r] < 0) {
      part_of[r] = static_cast<int>(parts.size());
      parts.emplace_back();
    }
    parts[static_cast<std::size_t>(part_of[r])].push_back(i);
  }
  if (parts.size() < 2) return;
  std::nth_element(lengths.begin(), lengths.begin() + static_cast<long>(lengths.size() / 2),
                   lengths.end());
  const double bond = lengths[lengths.size() / 2] > 0 ? lengths[lengths.size() / 2] : 1.0;
  std::size_t largest = 0;
  for (std::size_t p = 1; p < parts.size(); ++p)
    if (parts[p].size() > parts[largest].size()) largest = p;
  struct Box {
    double x0, x1, y0, y1;
  };
  auto box_of = [&](const std::vector<std::size_t>& part) {
    Box b{mol.atoms[part[0]].x, mol.atoms[part[0]].x, mol.atoms[part[0]].y, mol.atoms[part[0]].y};
    for (std::size_t i : part) {
      b.x0 = std::min(b.x0, mol.atoms[i].x);
      b.x1 = std::max(b.x1, mol.atoms[i].x);
      b.y0 = std::min(b.y0, mol.atoms[i].y);
      b.y1 = std::max(b.y1, mol.atoms[i].y);
    }
    return b;
  };
  const Box main = box_of(parts[largest]);
  const double centre_y = (main.y0 + main.y1) / 2;
  double right = main.x1;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (p == largest) continue;
    const Box b = box_of(parts[p]);
    const double dx = right + 1.5 * bond - b.x0;
    const double dy = centre_y - (b.y0 + b.y1) / 2;
    for (std::size_t i : parts[p]) {
      mol.atoms[i].x += dx;
      mol.atoms[i].y += dy;
    }
    right = b.x1 + dx;
  }
}

int foldStereoHydrogens(Molecule& mol, bool wedged_only) {
  const std::size_t n = mol.atoms.size();
  std::vector<int> degree(n + 1, 0);
  std::vector<char> only_single(n + 1, 1);
  for (const MolBond& b : mol.bonds) {
    ++degree[static_cast<std::size_t>(b.a)];
    ++degree[static_cast<std::size_t>(b.b)];
    if (b.order != 1)
      only_single[static_cast<std::size_t>(b.a)] = only_single[static_cast<std::size_t>(b.b)] = 0;
  }
  int folded = 0;
  for (MolBond& b : mol.bonds) {
    if (b.order != 1) continue;
    const bool wedge_at_a = b.stereo == 1 || b.stereo == 6;
    if (wedged_only && !wedge_at_a) continue;
    // The hydrogen is b.b for a wedge (drawn from its centre); without one
    // either end.
    for (const bool hydrogen_is_b : {true, false}) {
      if (wedged_only && !hydrogen_is_b) continue;
      const int centre = hydrogen_is_b ? b.a : b.b;
      const int h = hydrogen_is_b ? b.b : b.a;
      MolAtom& atom = mol.atoms[static_cast<std::size_t>(h - 1)];
      const MolAtom& c = mol.atoms[static_cast<std::size_t>(centre - 1)];
      if (atom.element != 1 || atom.added || atom.charge != 0 || atom.mass != 0 ||
          atom.radical != 0 || degree[static_cast<std::size_t>(h)] != 1)
        continue;
      if (c.element == 1 || c.configuration == 0 || !only_single[static_cast<std::size_t>(centre)])
        continue;
      atom.added = true;
      if (wedge_at_a) b.stereo = 0;
      ++folded;
    }
  }
  return folded;
}

void removeAddedHydrogens(Molecule& mol) {
  // A configuration is the handedness of the ligands in ascending number,
  // an implicit hydrogen counting as the last. A hydrogen numbered before
  // other ligands of its centre becomes that last one: it passes over each
  // ligand numbered above it, and every such swap reverses the handedness.
  std::vector<std::vector<int>> neighbours(mol.atoms.size() + 1);
  for (const MolBond& b : mol.bonds) {
    neighbours[static_cast<std::size_t>(b.a)].push_back(b.b);
    neighbours[static_cast<std::size_t>(b.b)].push_back(b.a);
  }
  for (std::size_t h = 1; h <= mol.atoms.size(); ++h) {
    if (!mol.atoms[h - 1].added || neighbours[h].size() != 1) continue;
    const int centre = neighbours[h][0];
    MolAtom& c = mol.atoms[static_cast<std::size_t>(centre - 1)];
    if (c.added || c.configuration == 0) continue;
    int above = 0;
    for (int other : neighbours[static_cast<std::size_t>(centre)])
      if (static_cast<std::size_t>(other) > h) ++above;
    if (above % 2 != 0) c.configuration = -c.configuration;
  }
  std::vector<int> kept_number(mol.atoms.size() + 1, 0);
  std::vector<MolAtom> atoms;
  for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
    if (mol.atoms[i].added) continue;
    atoms.push_back(mol.atoms[i]);
    atoms.back().hydrogens = -1;
    kept_number[i + 1] = static_cast<int>(atoms.size());
  }
  if (atoms.size() == mol.atoms.size()) return;
  std::vector<MolBond> bonds;
  for (MolBond b : mol.bonds) {
    b.a = kept_number[static_cast<std::size_t>(b.a)];
    b.b = kept_number[static_cast<std::size_t>(b.b)];
    if (b.a != 0 && b.b != 0) bonds.push_back(b);
  }
  mol.atoms = std::move(atoms);
  mol.bonds = std::move(bonds);
}

InspectInput inspectInputOf(const Molecule& mol, bool add_hydrogens) {
  InspectInput input;
  input.name = mol.name;
  input.dimension = mol.dimension;
  input.add_hydrogens = add_hydrogens;
  input.atoms.reserve(mol.atoms.size());
  for (std::size_t i = 0; i < mol.atoms.size(); ++i) {
    const MolAtom& a = mol.atoms[i];
    InspectInputAtom atom;
    atom.element = a.element;
    atom.symbol = atomSymbol(a);
    atom.charge = a.charge;
    atom.mass = a.mass;
    atom.radical = a.radical;
    atom.implicit_h = implicitHydrogens(mol, static_cast<int>(i) + 1);
    atom.x = a.x;
    atom.y = a.y;
    atom.z = a.z;
    input.atoms.push_back(std::move(atom));
  }
  input.bonds.reserve(mol.bonds.size());
  for (const MolBond& b : mol.bonds) input.bonds.push_back({b.a, b.b, b.order, b.stereo});
  return input;
}

}  // namespace Dravin::Cli
