// Handedness of neighbour triples: the tetrahedral volume and parity rule,
// and the stereo sign table that tells the 3D builders on which side of two
// placed neighbours a third one goes.
#include <algorithm>
#include <array>
#include <cmath>

#include "dravin/ct/ct.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"

namespace Dravin::Implementation {

namespace {

/// Triple products below this (cubic Angstrom) decide nothing.
constexpr double kMinVolume = 0.1;

/// Neighbour places 0..5 of `centre` for atoms k, l, j; false unless all three
/// are distinct neighbours.
bool places_of(int centre, int k, int l, int j, std::array<int, 3>& places) {
  if (currentCT == nullptr || centre < 1 || centre > currentCT->nAtoms) return false;
  places = {neighbourPlace(currentCT, centre, k), neighbourPlace(currentCT, centre, l),
            neighbourPlace(currentCT, centre, j)};
  if (places[0] < 0 || places[1] < 0 || places[2] < 0) return false;
  return places[0] != places[1] && places[1] != places[2] && places[0] != places[2];
}

/// Sorts three places ascending; returns the sign of the permutation that did it.
int sort_places(std::array<int, 3>& p) {
  int sign = 1;
  auto swap_if = [&](int a, int b) {
    if (p[static_cast<unsigned>(a)] > p[static_cast<unsigned>(b)]) {
      std::swap(p[static_cast<unsigned>(a)], p[static_cast<unsigned>(b)]);
      sign = -sign;
    }
  };
  swap_if(0, 1);
  swap_if(1, 2);
  swap_if(0, 1);
  return sign;
}

signed char* sign_row(int centre) {
  return stereoSigns + kStereoSignSlots * centre;
}

}  // namespace

int stereoSignSlot(int p, int q, int r) {
  // Lexicographic rank of the combination {p < q < r} of six places.
  int slot = 0;
  for (int a = 0; a < p; ++a) slot += (5 - a) * (4 - a) / 2;
  for (int b = p + 1; b < q; ++b) slot += 5 - b;
  return slot + (r - q - 1);
}

int stereoSign(int centre, int k, int l, int j) {
  std::array<int, 3> p{};
  if (stereoSigns == nullptr || !places_of(centre, k, l, j, p)) return 1;
  const int permutation = sort_places(p);
  const int stored = sign_row(centre)[stereoSignSlot(p[0], p[1], p[2])];
  return (stored < 0 ? -1 : 1) * permutation;
}

void setStereoSign(int centre, int k, int l, int j, int sign) {
  std::array<int, 3> p{};
  if (stereoSigns == nullptr || !places_of(centre, k, l, j, p)) return;
  const int permutation = sort_places(p);
  sign_row(centre)[stereoSignSlot(p[0], p[1], p[2])] =
      static_cast<signed char>((sign < 0 ? -1 : 1) * permutation);
}

double tetrahedralVolume(const int* sorted_refs, int n_refs, const double* xyz, int centre) {
  const Vec3 base = n_refs >= 4 ? atomPosition(xyz, sorted_refs[3]) : atomPosition(xyz, centre);
  return det(atomPosition(xyz, sorted_refs[0]) - base, atomPosition(xyz, sorted_refs[1]) - base,
             atomPosition(xyz, sorted_refs[2]) - base);
}

int parityOfVolume(double volume) {
  if (std::fabs(volume) < kMinVolume) return 0;
  return volume > 0.0 ? -1 : 1;
}

void fillStereoSigns() {
  if (stereoSigns == nullptr || currentCT == nullptr) return;
  const int n_atoms = currentCT->nAtoms;
  std::fill(stereoSigns, stereoSigns + kStereoSignSlots * (n_atoms + 1), 1);
  for (int n = 1; n <= n_atoms; ++n) {
    const CTAtom& rec = atomOf(currentCT, n);
    const int nb = neighbourCount(currentCT, n);
    if (nb < 3 || nb > 4) continue;
    // A tetrahedral descriptor fixes the sense; any other centre gets the
    // sense of parity +1 so that its substituents are spread consistently.
    const bool tetrahedral = geometryType != nullptr && geometryType[n] == kGeomTetrahedral;
    const int parity =
        tetrahedral && (rec.stereoParity == 1 || rec.stereoParity == -1) ? rec.stereoParity : 1;
    std::array<int, 4> s{};
    for (int k = 0; k < nb; ++k) s[static_cast<unsigned>(k)] = rec.nbr[k];
    std::sort(s.begin(), s.begin() + nb);
    // Parity +1 means a negative volume of (s1, s2, s3). With four
    // substituents around a centre the three vectors of the other triples
    // follow from v4 = -(v1 + v2 + v3): (s1, s2, s4) and (s2, s3, s4) have
    // the opposite sign, (s1, s3, s4) the same.
    const int sigma = -parity;
    setStereoSign(n, s[0], s[1], s[2], sigma);
    if (nb == 4) {
      setStereoSign(n, s[0], s[1], s[3], -sigma);
      setStereoSign(n, s[0], s[2], s[3], sigma);
      setStereoSign(n, s[1], s[2], s[3], -sigma);
    }
  }
}

void stereoSignsFromGeometry(const double* xyz) {
  if (stereoSigns == nullptr || currentCT == nullptr || xyz == nullptr) return;
  const int n_atoms = currentCT->nAtoms;
  for (int n = 1; n <= n_atoms; ++n) {
    const CTAtom& rec = atomOf(currentCT, n);
    const int nb = neighbourCount(currentCT, n);
    if (nb < 3) continue;
    const Vec3 c = atomPosition(xyz, n);
    for (int p = 0; p < nb; ++p) {
      for (int q = p + 1; q < nb; ++q) {
        for (int r = q + 1; r < nb; ++r) {
          const double v = det(atomPosition(xyz, rec.nbr[p]) - c, atomPosition(xyz, rec.nbr[q]) - c,
                               atomPosition(xyz, rec.nbr[r]) - c);
          if (std::fabs(v) < 1e-6) continue;  // a flat triple keeps its sign
          sign_row(n)[stereoSignSlot(p, q, r)] = static_cast<signed char>(v > 0.0 ? 1 : -1);
        }
      }
    }
  }
}

}  // namespace Dravin::Implementation
