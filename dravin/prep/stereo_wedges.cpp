// Stereo from a 2D drawing: wedge symbols give each centre a pseudo-3D
// arrangement whose handedness is its parity; wedges drawn the wrong way or on
// both ends are repaired with warnings, and cis/trans marks of double bonds
// are read from the drawing.
#include "dravin/prep/stereo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/geometry.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo_internal.h"

namespace Dravin::Implementation {

namespace stereo_internal {
namespace {

// ---------------------------------------------------------------------------
// 2D: wedges and the pseudo-3D arrangement of one centre.

std::uint32_t wedgeBits(int from, int to) {
  const int place = neighbourPlace(currentCT, from, to);
  if (place < 0) return 0;
  return atomOf(currentCT, from).bondFlags[place] & kBondWedgeMask;
}

Vec3 position2D(int n) {
  const double* p = coords2D + 2 * (n - 1);
  return {p[0], p[1], 0.0};
}

/// Gives every wedge drawn on both ends of its bond one narrow end: the end
/// that is a potential stereo centre, of two such the one with fewer other
/// wedges, else the lower-numbered one. The other side loses its wedge bits.
/// Returns the atoms that received a wedge this way (their wedges are
/// suspicious).
std::vector<int> directUndirectedWedges() {
  std::vector<int> touched;
  for (int i = 0; i < nBonds; ++i) {
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    const std::uint32_t wa = wedgeBits(a, b);
    const std::uint32_t wb = wedgeBits(b, a);
    if (wa == 0 || wb == 0) continue;
    message("WARNING clcster2(): Trying to give a direction to bond %d-%d\n", a, b);
    auto own_wedges = [](int x) {
      int count = 0;
      for (int y : neighboursOf(x)) {
        if (wedgeBits(x, y) != 0 && wedgeBits(y, x) == 0) ++count;
      }
      return count;
    };
    const bool ca = isPotentialStereoCentre(a);
    const bool cb = isPotentialStereoCentre(b);
    int narrow = a;
    if (ca != cb) {
      narrow = ca ? a : b;
    } else if (own_wedges(b) < own_wedges(a)) {
      narrow = b;
    }
    const int wide = narrow == a ? b : a;
    CTAtom& rec = atomOf(currentCT, wide);
    rec.bondFlags[neighbourPlace(currentCT, wide, narrow)] &= ~kBondWedgeMask;
    touched.push_back(narrow);
  }
  return touched;
}

/// Pseudo-3D positions of one 2D centre: neighbours on the drawing plane,
/// lifted by one mean bond length towards the viewer (up wedge) or away
/// (down wedge). Coordinates are scaled by the mean bond length so that the
/// volume threshold does not depend on the drawing's units.
struct Drawing2D {
  int centre = 0;
  Vec3 centrePos;
  std::vector<int> atoms;
  std::vector<Vec3> pos;
  int wedges = 0;           ///< wedges used at this centre
  bool suspicious = false;  ///< a wedge needed repair or reinterpretation
  Vec3 at(int n) const {
    if (n == centre) return centrePos;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      if (atoms[i] == n) return pos[i];
    }
    return centrePos;
  }
};

Drawing2D drawCentre(int c, bool use_basis_wedges) {
  Drawing2D d;
  d.centre = c;
  const Vec3 pc = position2D(c);
  const std::vector<int> nb = sortedNeighbours(c);
  double scale = 0.0;
  for (int a : nb) scale += norm(position2D(a) - pc);
  scale = nb.empty() ? 1.0 : scale / static_cast<double>(nb.size());
  if (scale <= 1e-9) scale = 1.0;
  d.centrePos = {0.0, 0.0, 0.0};
  for (int a : nb) {
    Vec3 p = (1.0 / scale) * (position2D(a) - pc);
    const std::uint32_t own = wedgeBits(c, a);
    const std::uint32_t other = wedgeBits(a, c);
    if (own == kWedgeUp || own == kWedgeDown) {
      p.z = own == kWedgeUp ? 1.0 : -1.0;
      ++d.wedges;
    } else if (use_basis_wedges && (other == kWedgeUp || other == kWedgeDown)) {
      // Wide end at this centre: the centre lies above (below) the neighbour.
      p.z = other == kWedgeUp ? -1.0 : 1.0;
      ++d.wedges;
    }
    d.atoms.push_back(a);
    d.pos.push_back(p);
  }
  return d;
}

/// Parity of a four-neighbour centre through the centre itself with the
/// neighbour at index `omit` (of the sorted list) left out: the left-out
/// atom's place is taken by the centre, and moving it to the end of the
/// ordered list costs 3 - omit exchanges.
int parityWithout(const Drawing2D& d, const std::vector<int>& refs, std::size_t omit) {
  std::vector<int> three;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (i != omit) three.push_back(refs[i]);
  }
  const int p =
      parityOfVolume(tetrahedralVolume(three, d.centrePos, [&](int n) { return d.at(n); }));
  return ((3 - omit) % 2 == 0) ? p : -p;
}

/// Handedness of a tetrahedral centre from its drawing, with the repairs of
/// undecided drawings; 0 when nothing can be decided.
int parityFromDrawing(Drawing2D& d) {
  const int c = d.centre;
  const std::vector<int> refs = sortedNeighbours(c);
  auto pos = [&](int n) { return d.at(n); };
  if (refs.size() == 3) {
    int parity = parityOfVolume(tetrahedralVolume(refs, d.centrePos, pos));
    if (parity != 0) return parity;
    message("WARNING clcster2(): Trying to correct by moving the central atom %d\n", c);
    d.suspicious = true;
    // The implicit hydrogen or lone pair sits in the open sector of the
    // drawing; moving the centre towards it lets the drawn neighbours bend
    // away from it.
    Vec3 sum;
    for (int a : refs) {
      Vec3 u = d.at(a);
      u.z = 0.0;
      const double len = norm(u);
      if (len > 0.0) sum = sum + (1.0 / len) * u;
    }
    const double len = norm(sum);
    if (len > 1e-6) {
      d.centrePos = (-0.5 / len) * sum;
      parity = parityOfVolume(tetrahedralVolume(refs, d.centrePos, pos));
      if (parity != 0) return parity;
    }
    message("ERROR clcster2(): The %d ligands at atom %d don't span up a volume\n", 3, c);
    return 0;
  }

  // A drawing whose four ligands span a volume decides by itself.
  const int whole = parityOfVolume(tetrahedralVolume(refs, d.centrePos, pos));
  if (whole != 0) return whole;

  // An undrawn (flat) explicit hydrogen may be what flattens the ligands:
  // treat it as implicit and read the other three through the centre.
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const int h = refs[i];
    if (atomOf(currentCT, h).element != 1 || d.at(h).z != 0.0) continue;
    message("WARNING clcster2(): Trying to ignore H-atom %d at stereo center %d\n", h, c);
    d.suspicious = true;
    const int p = parityWithout(d, refs, i);
    if (p != 0) return p;
  }

  // Otherwise every triple of ligands read through the centre must agree.
  int consensus = 0;
  bool mixed = false;
  for (std::size_t omit = 0; omit < 4; ++omit) {
    const int p = parityWithout(d, refs, omit);
    if (p == 0) continue;
    if (consensus == 0) {
      consensus = p;
    } else if (p != consensus) {
      mixed = true;
    }
  }
  if (consensus == 0) {
    message("ERROR clcster2(): The %d ligands at atom %d don't span up a volume\n", 4, c);
    return 0;
  }
  if (mixed) {
    message("ERROR clcster2(): Ambiguous configuration of ligands at stereo center %d\n", c);
    return 0;
  }
  d.suspicious = true;
  return consensus;
}

void reconcileTetrahedral2D(int n, int perceived, bool suspicious) {
  const int given = tableRow(n)[0];
  if (given == 0 || given == perceived) {
    setParity(n, perceived);
    return;
  }
  const bool descriptor_wins = stereoDescriptorWins != 0 || suspicious;
  if (geometryType[n] > kGeomTrigonal) {
    message("WARNING clcster2(): Collision of wedge symbol and stereo descriptor at atom %d\n", n);
    if (descriptor_wins) {
      message("                    Stereo descriptor overrides the wedge symbol\n");
      if (suspicious) message("                    (wedge symbol(s) looking suspicious)\n");
    } else {
      message("                    Wedge symbol overrides the stereo descriptor\n");
    }
  }
  if (!descriptor_wins) setParity(n, perceived);
}

/// The cis/trans relation of the ring neighbours of double bond a=b follows
/// from its descriptor (0x8000 cis, 0x10000 trans for the lowest-numbered
}  // namespace
}  // namespace stereo_internal

using namespace stereo_internal;

void clcster2() {
  const int n_atoms = currentCT->nAtoms;
  const std::vector<int> directed = directUndirectedWedges();

  for (int n = 1; n <= n_atoms; ++n) {
    const int g = geometryType[n];
    const int nb = neighbourCount(currentCT, n);
    if (g <= kGeomTetrahedral && (nb == 3 || nb == 4) && !isPotentialStereoCentre(n)) {
      if (!keepAllStereo) setParity(n, 0);
      continue;
    }
    if (g != kGeomTrigonalBipyramid && g != kGeomOctahedral && nb != 3 && nb != 4) continue;
    if (g > kGeomOctahedral) continue;

    Drawing2D d = drawCentre(n, false);
    if (d.wedges == 0) {
      // Only wedges drawn with their wide end here: read them reversed,
      // unless they belong to a stereo centre at their narrow end.
      bool basis_wedges = false;
      for (int a : neighboursOf(n)) {
        if (wedgeBits(a, n) != 0 && !isPotentialStereoCentre(a)) basis_wedges = true;
      }
      if (!basis_wedges) continue;
      message("WARNING clcster2(): Wedge symbol(s) pointing with basis to the stereo center %d\n",
              n);
      d = drawCentre(n, true);
      d.suspicious = true;
    }
    if (std::find(directed.begin(), directed.end(), n) != directed.end()) d.suspicious = true;

    if (g == kGeomTrigonalBipyramid || g == kGeomOctahedral) {
      perceiveHighCoordinationAt(n, true, !stereoDescriptorWins && !d.suspicious, d.suspicious,
                                 d.centrePos, [&](int a) { return d.at(a); });
      continue;
    }
    const int perceived = parityFromDrawing(d);
    if (perceived != 0) reconcileTetrahedral2D(n, perceived, d.suspicious);
  }

  if (hmoBondOrder == nullptr || !doubleBondPerception) return;
  for (int i = 0; i < nBonds; ++i) {
    if (bondList[3 * i + 2] != 2) continue;
    const int a = bondList[3 * i];
    const int b = bondList[3 * i + 1];
    setCisTrans(a, b, 0);
    if (!isPerceivableDoubleBond(a, b)) continue;
    // Sides of the two reference atoms relative to the bond line.
    const Vec3 pa = position2D(a);
    const Vec3 axis = position2D(b) - pa;
    const double side_a = cross(axis, position2D(referenceAtom(a, b)) - pa).z;
    const double side_b = cross(axis, position2D(referenceAtom(b, a)) - pa).z;
    const double scale = dot(axis, axis);
    if (std::fabs(side_a) < 1e-3 * scale || std::fabs(side_b) < 1e-3 * scale) continue;
    setCisTrans(a, b, (side_a > 0) == (side_b > 0) ? kBondCis : kBondTrans);
  }
}

}  // namespace Dravin::Implementation
