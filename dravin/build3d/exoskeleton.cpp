// Exocyclic atoms on a built ring skeleton (exoSkeleton), with the ring
// nitrogens turned so that their substituents sit equatorial, and the
// helpers the ring builders share: stereo-centre check, nitrogen inversion.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dravin/build3d/bigring.h"
#include "dravin/build3d/chain.h"
#include "dravin/build3d/placement.h"
#include "dravin/build3d/ringbuild.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/optimize/forcefield.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/stereo.h"

namespace Dravin::Implementation {

namespace {

CTAtom& atom(int n) {
  return atomOf(currentCT, n);
}

/// Neighbour of `n` joined by a ring bond.
bool ring_bond(int n, int place) {
  return (atom(n).bondFlags[place] & kBondRing) != 0;
}

/// Ring order around nitrogen n in the first ring record that holds it
/// between two ring neighbours: (before, after, record); false when no
/// record holds it.
bool ring_neighbours_in_record(int n, int* before, int* after, const RingRecord** record) {
  for (const RingRecord& ring : ringRecords) {
    for (int k = 0; k < ring.size; ++k) {
      if (ring.atoms[k] != n) continue;
      *before = ring.atoms[(k + ring.size - 1) % ring.size];
      *after = ring.atoms[(k + 1) % ring.size];
      *record = &ring;
      return true;
    }
  }
  return false;
}

/// Ring atom of `record` at offset `delta` from atom `a`.
int ring_step(const RingRecord& record, int a, int delta) {
  for (int k = 0; k < record.size; ++k) {
    if (record.atoms[k] == a)
      return record.atoms[((k + delta) % record.size + record.size) % record.size];
  }
  return 0;
}

}  // namespace

bool has_hypervalent_atom() {
  if (geometryType == nullptr) return false;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    if (neighbourCount(currentCT, n) > 1 && geometryType[n] > kGeomTetrahedral) return true;
  }
  return false;
}

int violated_stereo_centre(const double* xyz) {
  if (stereoTable == nullptr || geometryType == nullptr || xyz == nullptr) return 0;
  for (int c = 1; c <= currentCT->nAtoms; ++c) {
    const int parity = stereoTable[kStereoRow * c];
    if (parity == 0 || std::abs(parity) > 1 || geometryType[c] != kGeomTetrahedral) continue;
    const int count = neighbourCount(currentCT, c);
    if (count < 3 || count > 4 || isInvertibleAmine(c)) continue;
    int sorted[4];
    for (int k = 0; k < count; ++k) sorted[k] = atom(c).nbr[k];
    std::sort(sorted, sorted + count);
    const int built = parityOfVolume(tetrahedralVolume(sorted, count, xyz, c));
    if (built != 0 && built != parity) return c;
  }
  return 0;
}

bool invertible_ring_nitrogen(int n, int* exocyclic, int* ring_a, int* ring_b) {
  const CTAtom& rec = atom(n);
  if (rec.element != 7 || rec.charge != 0 || geometryType == nullptr ||
      geometryType[n] != kGeomTetrahedral || neighbourCount(currentCT, n) != 3) {
    return false;
  }
  if (rec.stereoParity != 0 || (stereoTable != nullptr && stereoTable[kStereoRow * n] != 0)) {
    return false;
  }
  int exo = 0;
  int ring[2] = {0, 0};
  int n_ring = 0;
  for (int s = 0; s < 3; ++s) {
    if (ring_bond(n, s)) {
      if (n_ring < 2) ring[n_ring] = rec.nbr[s];
      ++n_ring;
    } else {
      exo = rec.nbr[s];
    }
  }
  if (n_ring != 2 || exo == 0) return false;
  *exocyclic = exo;
  *ring_a = ring[0];
  *ring_b = ring[1];
  return true;
}

bool invert_ring_nitrogen(int n, int exocyclic, double* xyz) {
  int exo = 0;
  int a = 0;
  int b = 0;
  if (!invertible_ring_nitrogen(n, &exo, &a, &b)) return false;
  // The branch: everything reached from the exocyclic neighbour without
  // passing the nitrogen; it must not lead back into the ring.
  std::vector<int> branch{exocyclic};
  std::vector<bool> seen(static_cast<std::size_t>(currentCT->nAtoms + 1), false);
  seen[n] = true;
  seen[exocyclic] = true;
  for (std::size_t k = 0; k < branch.size(); ++k) {
    const CTAtom& rec = atom(branch[k]);
    for (int s = 0; s < kMaxNeighbours && rec.nbr[s] != 0; ++s) {
      const int m = rec.nbr[s];
      if (m == a || m == b) return false;
      if (seen[m]) continue;
      seen[m] = true;
      branch.push_back(m);
    }
  }
  const Vec3 centre = atomPosition(xyz, n);
  const Vec3 da = atomPosition(xyz, a) - centre;
  const Vec3 db = atomPosition(xyz, b) - centre;
  if (norm(da) == 0.0 || norm(db) == 0.0) return false;
  const Vec3 bisector = unit(da) + unit(db);
  if (norm(bisector) < 1e-6) return false;
  for (int m : branch) {
    setAtomPosition(xyz, m,
                    rotate_about_axis(atomPosition(xyz, m), centre, centre + bisector, kPi));
  }
  return true;
}

void invert_stereo_signs(int n) {
  if (stereoSigns == nullptr) return;
  signed char* row = stereoSigns + static_cast<std::ptrdiff_t>(kStereoSignSlots) * n;
  for (int k = 0; k < kStereoSignSlots; ++k) row[k] = static_cast<signed char>(-row[k]);
}

int FlapNitrogen() {
  int flapped = 0;
  std::vector<int> visited;
  for (const RingRecord& ring : ringRecords) {
    for (int k = 0; k < ring.size; ++k) {
      const int n = ring.atoms[k];
      if (std::find(visited.begin(), visited.end(), n) != visited.end()) continue;
      visited.push_back(n);
      int exo = 0;
      int ra = 0;
      int rb = 0;
      if (!invertible_ring_nitrogen(n, &exo, &ra, &rb)) continue;
      int before = 0;
      int after = 0;
      const RingRecord* record = nullptr;
      if (!ring_neighbours_in_record(n, &before, &after, &record)) continue;
      const int before2 = ring_step(*record, before, -1);
      const int after2 = ring_step(*record, after, 1);
      bool defined_a = false;
      bool defined_b = false;
      const auto at = [](int m) { return atomPosition(coords3D, m); };
      const double tau_a = dihedral(at(before2), at(before), at(n), at(after), &defined_a);
      const double tau_b = dihedral(at(before), at(n), at(after), at(after2), &defined_b);
      if (!defined_a || !defined_b || tau_a * tau_b >= 0.0) continue;
      // In a puckered corner the equatorial substituent x of n makes the
      // triple (before - n) x (after - n) . (x - n) take the sign of the
      // torsion after n, the opposite of the torsion before n.
      const int wanted =
          std::fabs(tau_b) >= std::fabs(tau_a) ? (tau_b > 0.0 ? 1 : -1) : (tau_a > 0.0 ? -1 : 1);
      if (stereoSign(n, before, after, exo) == wanted) continue;
      if (!invert_ring_nitrogen(n, exo, coords3D)) continue;
      invert_stereo_signs(n);
      if (ringTrace) message("INFORMATION FlapNitrogen(): Flapping %d\n", atom(n).number);
      ++flapped;
    }
  }
  return flapped;
}

int exoSkeleton(_CT* skeleton) {
  const bool hypervalent = has_hypervalent_atom();
  if (FlapNitrogen() > 0) cartoint(0);
  // The ring atoms keep their cleaned coordinates (the skeleton seeds the
  // rebuild) whether or not the system has a hypervalent atom: rebuilt from
  // internal coordinates whose angles optang has made consistent, a ring
  // no longer closes exactly (gaps of 0.06 Angstrom in a piperidine).
  int built = 0;
  if (skeleton != nullptr && skeleton->nAtoms >= 3 && coords3D != nullptr) {
    // The seed's coordinates in the seed's order, found by atom number.
    auto* seed = static_cast<double*>(
        Calloc(3 * static_cast<std::size_t>(skeleton->nAtoms), sizeof(double)));
    for (int s = 1; s <= skeleton->nAtoms; ++s) {
      const int number = atomOf(skeleton, s).number;
      for (int n = 1; n <= currentCT->nAtoms; ++n) {
        if (atom(n).number == number) {
          setAtomPosition(seed, s, atomPosition(coords3D, n));
          break;
        }
      }
    }
    std::free(coords3D);
    coords3D = seed;
    built = inttocar(skeleton);
  } else {
    built = inttocar(nullptr);
  }
  if (!built) return 0;
  if (hypervalent) {
    traceStructure("Before rgeo(FALSE) HIGEOM");
    rgeo(0);
    traceStructure("After rgeo(FALSE) HIGEOM");
    if (violated_stereo_centre(coords3D) != 0) return 0;
    stereoSignsFromGeometry(coords3D);
    cartoint(0);
  }
  traceStructure("After exoSkeleton()");
  return 1;
}

}  // namespace Dravin::Implementation
