// Integrity of the compiled-in ring template library, its loader and the
// symmetry-blind torsion hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dravin/data/ringtemplates.h"
#include "support/ct_builder.h"

namespace {

using Dravin::Implementation::kRingTemplateLibrary;
using Dravin::Implementation::loadRingTemplates;
using Dravin::Implementation::nRingTemplates;
using Dravin::Implementation::resetDataState;
using Dravin::Implementation::RingTemplate;
using Dravin::Implementation::RingTemplateEntry;
using Dravin::Implementation::ringTemplates;
using Dravin::Implementation::ringTorsionHash;
using Dravin::Implementation::torsionSignClass;

// Walks the compiled-in library until the first entry whose name is null. That terminating entry
// is never returned. The pointers come back in library order, and later tests depend on that
// order: the energy check compares neighbouring entries, and the loader test matches loaded index
// k to entry k.
std::vector<const RingTemplateEntry*> libraryEntries() {
  std::vector<const RingTemplateEntry*> entries;
  for (const RingTemplateEntry* e = kRingTemplateLibrary; e->name != nullptr; ++e) {
    entries.push_back(e);
  }
  return entries;
}

// Builds the trace label "size/gamma name [ t0 t1 ... ]" from the first `size` torsions only. A
// six-ring of gamma 24 named chair therefore prints "6/24 chair [" followed by six values and "
// ]".
std::string describe(const RingTemplateEntry& e) {
  std::string text = std::to_string(e.size) + "/" + std::to_string(e.gamma) + " " + e.name + " [";
  for (int i = 0; i < e.size; ++i) text += " " + std::to_string(e.torsion[i]);
  return text + " ]";
}

TEST(RingTemplateLibrary, EverySizeFromThreeToNineHasTemplates) {
  // The ring builder looks templates up by ring size: each size it handles
  // needs at least one, and a template of another size could never be used.
  std::map<int, int> by_size;
  for (const RingTemplateEntry* e : libraryEntries()) {
    SCOPED_TRACE(describe(*e));
    EXPECT_GE(e->size, 3);
    EXPECT_LE(e->size, 9);
    // operator[] creates a zero count for each new size. The loop below therefore reports a
    // missing size as a failure rather than skipping it.
    ++by_size[e->size];
  }
  for (int size = 3; size <= 9; ++size) {
    SCOPED_TRACE("ring size " + std::to_string(size));
    EXPECT_GT(by_size[size], 0);
  }
}

TEST(RingTemplateLibrary, FieldsWithinTheirRanges) {
  for (const RingTemplateEntry* e : libraryEntries()) {
    SCOPED_TRACE(describe(*e));
    EXPECT_GE(e->size, 3);
    EXPECT_LE(e->size, 9);
    // Gamma must lie between three and four times the ring size. For a six-ring that is 18 to 24;
    // for a three-ring it is 9 to 12, the range the three-ring reference rows use.
    EXPECT_GE(e->gamma, 3 * e->size);
    EXPECT_LE(e->gamma, 4 * e->size);
    const std::size_t length = std::strlen(e->name);
    EXPECT_GT(length, 0u);
    EXPECT_LE(length, 23u);
    // A starred name must still say which form it distorts.
    if (e->name[0] == '*') {
      EXPECT_GT(length, 1u);
    }
    // All nine slots are checked, whatever the ring size. A five-ring must keep slots 5 to 8 at
    // zero, and every slot must stay within one turn.
    for (int i = 0; i < 9; ++i) {
      EXPECT_GE(e->torsion[i], -180);
      EXPECT_LE(e->torsion[i], 180);
      if (i >= e->size) {
        EXPECT_EQ(e->torsion[i], 0) << "unused torsion slot " << i;
      }
    }
  }
}

TEST(RingTemplateLibrary, NamesUniqueWithinSizeAndGamma) {
  std::set<std::pair<std::pair<int, int>, std::string>> seen;
  for (const RingTemplateEntry* e : libraryEntries()) {
    SCOPED_TRACE(describe(*e));
    // The key is size, gamma and name together. The same name may appear again under another size
    // or gamma, as "planar" does for sizes 3 and 4 in the reference rows.
    EXPECT_TRUE(seen.insert({{e->size, e->gamma}, e->name}).second) << "duplicate name";
  }
}

TEST(RingTemplateLibrary, EnergiesAscendWithinSizeAndGamma) {
  // Holds the last entry seen in each size-and-gamma group. Each entry is compared only with its
  // predecessor in that group, and this is enough to prove the whole group ascends. Equal energies
  // are allowed.
  std::map<std::pair<int, int>, const RingTemplateEntry*> last;
  for (const RingTemplateEntry* e : libraryEntries()) {
    SCOPED_TRACE(describe(*e));
    auto key = std::make_pair(e->size, e->gamma);
    auto it = last.find(key);
    if (it != last.end()) {
      EXPECT_GE(e->energy, it->second->energy);
    }
    last[key] = e;
  }
}

TEST(RingTemplateLibrary, NoTwoTemplatesOfAGroupShareATorsionSequence) {
  // Rotations, reversal and mirror image describe the same conformation; a
  // second copy would only slow the conformer search down.
  const auto entries = libraryEntries();
  for (std::size_t a = 0; a < entries.size(); ++a) {
    for (std::size_t b = a + 1; b < entries.size(); ++b) {
      const RingTemplateEntry& x = *entries[a];
      const RingTemplateEntry& y = *entries[b];
      if (x.size != y.size || x.gamma != y.gamma) continue;
      const int n = x.size;
      bool same = false;
      // Tries every start position, both directions and both signs, and stops at the first match.
      // For rings of the same group this costs n * 2 * 2 comparisons of n torsions per pair.
      for (int shift = 0; shift < n && !same; ++shift) {
        for (int reverse = 0; reverse < 2 && !same; ++reverse) {
          // A sign of -1 compares x with the mirror image of y, which is every torsion negated; a
          // sign of +1 compares it unchanged.
          for (int sign = -1; sign <= 1 && !same; sign += 2) {
            bool equal = true;
            for (int i = 0; i < n && equal; ++i) {
              // Forward reading starts y at `shift`; reverse reading walks backwards from it. The
              // added 2n keeps the left operand of % non-negative, because shift - i can reach
              // -(n-1). For n = 6 and shift 2 in reverse, i = 0..5 gives j = 2, 1, 0, 5, 4, 3.
              const int j = reverse ? (shift - i + 2 * n) % n : (shift + i) % n;
              equal = x.torsion[i] == sign * y.torsion[j];
            }
            same = equal;
          }
        }
      }
      EXPECT_FALSE(same) << describe(x) << " repeats " << describe(y);
    }
  }
}

// Mirrors the library fields. Torsion initialisers shorter than nine are zero-filled, so the rows
// meet the unused-slot rule checked above.
struct ReferenceRow {
  int size;
  int torsion[9];
  int energy;
  int gamma;
  const char* name;
};

constexpr ReferenceRow kReferenceRows[] = {
    {3, {0, 0, 0}, 0, 12, "planar"},
    {3, {0, 0, 0}, 0, 10, "planar_1db"},
    {3, {0, 0, 0}, 0, 9, "planar_3sp2"},
    {4, {30, -30, 30, -30}, 0, 16, "folded"},
    {4, {50, -50, 50, -50}, 120, 16, "*folded"},
    {4, {0, 0, 0, 0}, 50, 16, "planar"},
    {5, {0, 30, -60, 60, -30}, 48, 20, "envelope"},
    {6, {-60, 60, -60, 60, -60, 60}, 27, 24, "chair"},
    {6, {-30, 30, -30, 60, -60, 60}, 27, 24, "*chair"},
    {7, {60, -60, 90, -40, -40, 90, -60}, 60, 28, "tw_chair"},
    {8, {-113, 76, -76, 113, -44, -76, 76, 44}, 31, 32, "chair_boat"},
    {9, {-60, 120, -60, -60, 120, -60, -60, 120, -60}, 98, 36, "[3,3,3]"},
};

// Matches on size, gamma and name only, not on torsions. The closure test uses it to exempt these
// rows.
bool isReferenceRow(const RingTemplateEntry& e) {
  for (const ReferenceRow& row : kReferenceRows) {
    if (row.size == e.size && row.gamma == e.gamma && std::strcmp(row.name, e.name) == 0) {
      return true;
    }
  }
  return false;
}

TEST(RingTemplateLibrary, ReferenceRowsPresentExactly) {
  const auto entries = libraryEntries();
  for (const ReferenceRow& row : kReferenceRows) {
    SCOPED_TRACE(std::to_string(row.size) + "/" + std::to_string(row.gamma) + " " + row.name);
    const RingTemplateEntry* found = nullptr;
    // Keeps the last match found. The uniqueness test above allows at most one match per size,
    // gamma and name.
    for (const RingTemplateEntry* e : entries) {
      if (e->size == row.size && e->gamma == row.gamma && std::strcmp(e->name, row.name) == 0) {
        found = e;
      }
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->energy, row.energy);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(found->torsion[i], row.torsion[i]) << "torsion " << i;
  }
}

TEST(RingTemplateLibrary, SaturatedChairIsTheFirstChoiceForCyclohexane) {
  // Among the templates of exactly gamma 24 the chair has the lowest energy,
  // and no other form ties with it except its own distorted variants.
  const RingTemplateEntry* best = nullptr;
  for (const RingTemplateEntry* e : libraryEntries()) {
    // Starred entries are excluded. Because the comparison is strict, the first of several
    // equal-energy entries stays the best.
    if (e->size != 6 || e->gamma != 24 || e->name[0] == '*') continue;
    if (best == nullptr || e->energy < best->energy) best = e;
  }
  ASSERT_NE(best, nullptr);
  EXPECT_STREQ(best->name, "chair");
}

// --- ring closure -----------------------------------------------------------

// Builds a ring from its torsions and reports how far it misses closing: the
// atoms are placed one after another from bond length, bond angle and
// torsion, and after n placements atoms n, n+1 and n+2 must fall back onto
// atoms 0, 1 and 2. The table does not say which ring atoms are sp2, so each
// bond length may take any standard ring value (1.33 A for C=C to 1.55 A for
// C-C) and each bond angle may move within a window around its standard
// value (the regular polygon angle +-10 degrees in rings of up to five atoms,
// 109.47 - 10 to 120 + 10 degrees in larger rings, which covers sp3 and sp2
// ring atoms alike). The smallest closure error over lengths and angles is
// found by Levenberg-Marquardt from a few starts; the value is the largest
// distance of the three re-placed atoms.
class RingClosure {
 public:
  // Torsions are kept in radians. The angle window is stored as a centre and a half-width, also in
  // radians, so that residual can map sin(u) in [-1, 1] onto it. For n = 5 the polygon angle is
  // 108, giving 98 to 118 degrees; for n = 3 it is 50 to 70; above five atoms it is 99.47 to 130.
  RingClosure(const int* torsion_deg, int n) : n_(n) {
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    for (int k = 0; k < n; ++k) torsion_[k] = torsion_deg[k] * kDeg;
    double low = 0;
    double high = 0;
    if (n <= 5) {
      const double polygon = (n - 2) * 180.0 / n;
      low = polygon - 10.0;
      high = polygon + 10.0;
    } else {
      low = 109.47 - 10.0;
      high = 120.0 + 10.0;
    }
    mid_ = 0.5 * (low + high) * kDeg;
    half_ = 0.5 * (high - low) * kDeg;
  }

  double error() const {
    double best = 1e9;
    unsigned seed = 12345u;
    // Makes up to six starts and stops once one of them closes within 1e-4. Start 0 uses u = 0,
    // which means mid-window angles and 1.44 A bonds. The later starts draw from a fixed-seed
    // linear congruential generator, so results repeat from run to run.
    for (int start = 0; start < 6 && best > 1e-4; ++start) {
      double u[18] = {};
      if (start > 0) {
        for (int k = 0; k < 2 * n_; ++k) {
          seed = seed * 1103515245u + 12345u;
          // (seed >> 8) % 2001 lies in 0..2000, so each parameter falls in [-1, 1] in steps of
          // 0.001.
          u[k] = ((seed >> 8) % 2001) / 1000.0 - 1.0;
        }
      }
      best = std::min(best, minimise(u));
    }
    return best;
  }

 private:
  using Vec3 = std::array<double, 3>;
  // Residual maps bond parameters through a sine, which keeps every bond within 1.33 to 1.55 A
  // without explicit bounds.
  static constexpr double kBondMid = 1.44;
  static constexpr double kBondHalf = 0.11;

  // Puts atom d at distance `bond` from c with angle bcd and torsion abcd.
  static Vec3 place(const Vec3& a, const Vec3& b, const Vec3& c, double bond, double angle,
                    double torsion) {
    // Builds an orthonormal frame at c. bc is the unit vector from b to c, nrm is normal to the
    // plane a-b-c, and m is their cross product, lying in that plane. d is then written in this
    // frame.
    Vec3 bc{c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const double lbc = std::sqrt(bc[0] * bc[0] + bc[1] * bc[1] + bc[2] * bc[2]);
    for (double& v : bc) v /= lbc;
    const Vec3 ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    Vec3 nrm{ab[1] * bc[2] - ab[2] * bc[1], ab[2] * bc[0] - ab[0] * bc[2],
             ab[0] * bc[1] - ab[1] * bc[0]};
    const double ln = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    for (double& v : nrm) v /= ln;
    const Vec3 m{nrm[1] * bc[2] - nrm[2] * bc[1], nrm[2] * bc[0] - nrm[0] * bc[2],
                 nrm[0] * bc[1] - nrm[1] * bc[0]};
    // The component of -bond*cos(angle) along bc makes the angle b-c-d equal to `angle`. The
    // torsion rotates d about bc from m towards nrm, so a torsion of 0 leaves d in the plane of a,
    // b and c.
    const double d0 = -bond * std::cos(angle);
    const double d1 = bond * std::sin(angle) * std::cos(torsion);
    const double d2 = bond * std::sin(angle) * std::sin(torsion);
    Vec3 d;
    for (int i = 0; i < 3; ++i) d[i] = c[i] + d0 * bc[i] + d1 * m[i] + d2 * nrm[i];
    return d;
  }

  // The nine coordinate differences between re-placed and first atoms 0..2;
  // u holds the n angle parameters, then the n bond-length parameters (bond
  // k joins ring atoms k and k+1).
  void residual(const double* u, double* r) const {
    // Nine slots match the largest ring. x holds n + 3 atoms: the ring, plus re-placed copies of
    // atoms 0, 1 and 2.
    double angle[9];
    double bond[9];
    for (int k = 0; k < n_; ++k) {
      angle[k] = mid_ + half_ * std::sin(u[k]);
      bond[k] = kBondMid + kBondHalf * std::sin(u[n_ + k]);
    }
    Vec3 x[12];
    // Fixes the first three atoms in the xy-plane. Atom 1 sits at bond[0] along x, and atom 2 at
    // bond[1] from atom 1 with angle[1] at atom 1, so only the closure remains free.
    x[0] = {0, 0, 0};
    x[1] = {bond[0], 0, 0};
    x[2] = {bond[0] - bond[1] * std::cos(angle[1]), bond[1] * std::sin(angle[1]), 0};
    // The indices wrap modulo n, so atoms n to n+2 are built with the closing bonds, angles and
    // torsions. For n = 6 and j = 8 the call uses bond[1], angle[1] and torsion_[0].
    for (int j = 3; j < n_ + 3; ++j) {
      // Torsion (j-3, j-2, j-1, j) belongs to the bond from ring atom j-2 to j-1.
      x[j] = place(x[j - 3], x[j - 2], x[j - 1], bond[(j - 1) % n_], angle[(j - 1) % n_],
                   torsion_[(j - 2) % n_]);
    }
    // All nine differences are zero exactly when the ring closes with the chosen lengths and
    // angles.
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 3; ++i) r[3 * k + i] = x[n_ + k][i] - x[k][i];
    }
  }

  // Reports the largest distance of any of the three re-placed atoms from its original, in A.
  double largestMiss(const double* r) const {
    double worst = 0;
    for (int k = 0; k < 3; ++k) {
      worst = std::max(worst, std::sqrt(r[3 * k] * r[3 * k] + r[3 * k + 1] * r[3 * k + 1] +
                                        r[3 * k + 2] * r[3 * k + 2]));
    }
    return worst;
  }

  static double squared(const double* r) {
    double s = 0;
    for (int i = 0; i < 9; ++i) s += r[i] * r[i];
    return s;
  }

  // Solves the n x n system a x = b in place by Gaussian elimination with
  // partial pivoting.
  static void solve(double a[18][18], double* b, int n) {
    // Each column's pivot is the row with the largest magnitude in that column. The whole row of a
    // and its entry of b are swapped together.
    for (int col = 0; col < n; ++col) {
      int pivot = col;
      for (int row = col + 1; row < n; ++row) {
        if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
      }
      std::swap(a[col], a[pivot]);
      std::swap(b[col], b[pivot]);
      for (int row = col + 1; row < n; ++row) {
        const double f = a[row][col] / a[col][col];
        for (int k = col; k < n; ++k) a[row][k] -= f * a[col][k];
        b[row] -= f * b[col];
      }
    }
    // Back substitution leaves the solution in b.
    for (int row = n - 1; row >= 0; --row) {
      for (int k = row + 1; k < n; ++k) b[row] -= a[row][k] * b[k];
      b[row] /= a[row][row];
    }
  }

  // Each iteration takes a forward-difference Jacobian with step 1e-7 and forms the normal
  // equations. It then tries up to ten damped steps. An accepted step divides lambda by 3, down to
  // 1e-12; a rejected one multiplies it by 5. The loop stops after 200 iterations, once the
  // squared residual drops below 1e-16, or when no step improves it. u is updated in place.
  double minimise(double* u) const {
    double r[9];
    residual(u, r);
    double f = squared(r);
    double lambda = 1e-3;
    const int np = 2 * n_;
    for (int iter = 0; iter < 200 && f > 1e-16; ++iter) {
      double jac[9][18];  // jac[i][k]: residual i over parameter k
      for (int k = 0; k < np; ++k) {
        double up[18];
        std::copy(u, u + np, up);
        up[k] += 1e-7;
        double rp[9];
        residual(up, rp);
        for (int i = 0; i < 9; ++i) jac[i][k] = (rp[i] - r[i]) / 1e-7;
      }
      double jtj[18][18] = {};
      double jtr[18] = {};
      for (int a = 0; a < np; ++a) {
        for (int i = 0; i < 9; ++i) jtr[a] += jac[i][a] * r[i];
        for (int b = 0; b < np; ++b) {
          for (int i = 0; i < 9; ++i) jtj[a][b] += jac[i][a] * jac[i][b];
        }
      }
      bool improved = false;
      for (int attempt = 0; attempt < 10 && !improved; ++attempt) {
        double m[18][18];
        double step[18];
        for (int a = 0; a < np; ++a) {
          for (int b = 0; b < np; ++b) m[a][b] = jtj[a][b];
          // This is Marquardt's scaling of the diagonal. The added 1e-9 keeps a pivot nonzero when
          // a parameter has no effect on the residual and its column of J is zero.
          m[a][a] += lambda * jtj[a][a] + 1e-9;
          step[a] = -jtr[a];
        }
        solve(m, step, np);
        double trial[18];
        for (int a = 0; a < np; ++a) trial[a] = u[a] + step[a];
        double rt[9];
        residual(trial, rt);
        const double ft = squared(rt);
        if (ft < f) {
          std::copy(trial, trial + np, u);
          std::copy(rt, rt + 9, r);
          f = ft;
          lambda = std::max(lambda / 3.0, 1e-12);
          improved = true;
        } else {
          lambda *= 5.0;
        }
      }
      // Ten failed attempts with a growing lambda mean the search has stalled at a minimum, so it
      // stops early.
      if (!improved) break;
    }
    return largestMiss(r);
  }

  int n_;
  double torsion_[9] = {};
  double mid_ = 0;
  double half_ = 0;
};

TEST(RingTemplateLibrary, EveryGeneratedTemplateClosesItsRing) {
  // The generator's REFERENCE_ROWS are idealised and ship as they stand; every
  // other template must close within 0.05 A.
  for (const RingTemplateEntry* e : libraryEntries()) {
    // Reference rows are exempt, while all other entries must pass the same 0.05 A bound that the
    // check below separates closing from open sequences with.
    if (isReferenceRow(*e)) continue;
    SCOPED_TRACE(describe(*e));
    EXPECT_LE(RingClosure(e->torsion, e->size).error(), 0.05);
  }
}

struct ClosureCase {
  const char* what;
  int n;
  int torsion[9];
  bool closes;
};

TEST(RingClosureCheck, TellsClosingFromOpenSequences) {
  // The open cases fail for reasons the windows decide. A planar eight-ring needs 135 degree
  // angles, above the 130 degree maximum. A four-ring folded to 70 degrees would need angles below
  // the 80 to 100 degree window.
  constexpr ClosureCase kCases[] = {
      {"planar three-ring", 3, {0, 0, 0}, true},
      {"cyclohexane chair", 6, {-55, 55, -55, 55, -55, 55}, true},
      {"cyclohexane boat", 6, {0, 50, -50, 0, 50, -50}, true},
      {"benzene", 6, {0, 0, 0, 0, 0, 0}, true},
      {"cycloheptane twist-chair", 7, {39, -88, 72, -54, 72, -88, 39}, true},
      {"six gauche torsions of one sign", 6, {60, 60, 60, 60, 60, 60}, false},
      {"chair with one torsion inverted", 6, {-55, 55, -55, 55, -55, -55}, false},
      {"planar eight-ring needs 135 degree angles", 8, {0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"folded four-ring far beyond its angle window", 4, {70, -70, 70, -70}, false},
  };
  for (const ClosureCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const double error = RingClosure(c.torsion, c.n).error();
    if (c.closes) {
      EXPECT_LE(error, 0.05);
    } else {
      EXPECT_GT(error, 0.05);
    }
  }
}

// --- sign classes and hashes ----------------------------------------------

struct ClassCase {
  int torsion;
  int expected;
};

TEST(TorsionSignClass, RoundsToTensAndKeepsMirrorSymmetry) {
  // From the expected values: after wrapping into one turn, torsions of 0 to 14 give class 0, 15
  // to 44 give 1, 45 to 94 give 2, 95 to 144 give 3, and 145 to 180 give 4, with the sign carried
  // over except for 4. For example, 250 wraps to -110 and gives -3, and -300 wraps to 60 and gives
  // 2.
  constexpr ClassCase kCases[] = {
      {0, 0},   {4, 0},    {-4, 0},   {14, 0},   {-14, 0}, {15, 1},    {-15, -1},
      {44, 1},  {45, 2},   {-60, -2}, {94, 2},   {95, 3},  {-120, -3}, {144, 3},
      {145, 4}, {-145, 4}, {180, 4},  {-180, 4}, {360, 0}, {-300, 2},  {540, 4},
      {200, 4}, {-200, 4}, {250, -3}, {-250, 3},
  };
  for (const ClassCase& c : kCases) {
    SCOPED_TRACE("torsion " + std::to_string(c.torsion));
    EXPECT_EQ(torsionSignClass(c.torsion), c.expected);
    const int mirrored = torsionSignClass(-c.torsion);
    // Class 4 covers both +180 and -180, so it is its own mirror; every other class changes sign.
    EXPECT_EQ(mirrored, c.expected == 4 ? 4 : -c.expected);
  }
}

// Uses the same index mapping as the duplicate check, so shift and reverse produce every rotation
// and reading direction of the ring.
std::vector<int> rotated(const int* t, int n, int shift, bool reverse) {
  std::vector<int> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int j = reverse ? (shift - i + 2 * n) % n : (shift + i) % n;
    out[static_cast<std::size_t>(i)] = t[j];
  }
  return out;
}

TEST(RingTorsionHash, SameForEveryRotationAndReversalOfEachTemplate) {
  for (const RingTemplateEntry* e : libraryEntries()) {
    SCOPED_TRACE(describe(*e));
    const std::uint32_t plus = ringTorsionHash(e->torsion, e->size, false);
    const std::uint32_t minus = ringTorsionHash(e->torsion, e->size, true);
    std::vector<int> negated(e->torsion, e->torsion + e->size);
    for (int& t : negated) t = -t;
    // The mirror flag must give the same hash as the plain hash of the negated torsions.
    EXPECT_EQ(minus, ringTorsionHash(negated.data(), e->size, false));
    for (int shift = 0; shift < e->size; ++shift) {
      for (bool reverse : {false, true}) {
        const auto seq = rotated(e->torsion, e->size, shift, reverse);
        EXPECT_EQ(ringTorsionHash(seq.data(), e->size, false), plus)
            << "shift " << shift << " reverse " << reverse;
        EXPECT_EQ(ringTorsionHash(seq.data(), e->size, true), minus)
            << "shift " << shift << " reverse " << reverse;
      }
    }
  }
}

struct HashPair {
  const char* what;
  int n;
  int a[9];
  int b[9];
};

TEST(RingTorsionHash, DistinguishesDifferentConformations) {
  constexpr HashPair kPairs[] = {
      {"chair versus boat", 6, {-60, 60, -60, 60, -60, 60}, {0, 60, -60, 0, 60, -60}},
      {"chair versus twist-boat", 6, {-60, 60, -60, 60, -60, 60}, {30, -65, 30, 30, -65, 30}},
      {"boat versus twist-boat", 6, {0, 60, -60, 0, 60, -60}, {30, -65, 30, 30, -65, 30}},
      {"half-chair versus sofa", 6, {15, -45, 60, -45, 15, 0}, {0, 0, 25, -50, 50, -25}},
      {"envelope versus twist", 5, {0, 30, -40, 40, -30}, {-15, 40, -45, 30, -10}},
      {"folded versus planar", 4, {30, -30, 30, -30}, {0, 0, 0, 0}},
      {"crown versus boat-chair",
       8,
       {90, -90, 90, -90, 90, -90, 90, -90},
       {-113, 76, -76, 113, -44, -76, 76, 44}},
  };
  for (const HashPair& p : kPairs) {
    SCOPED_TRACE(p.what);
    EXPECT_NE(ringTorsionHash(p.a, p.n, false), ringTorsionHash(p.b, p.n, false));
    // Also compares a with the mirror of b, so the two forms must differ even when one is
    // reflected.
    EXPECT_NE(ringTorsionHash(p.a, p.n, false), ringTorsionHash(p.b, p.n, true));
  }
}

TEST(RingTorsionHash, SymmetricFormsEqualTheirMirrorImage) {
  // A chair is its own mirror image (up to a shift by one position); a
  // half-chair of cyclohexene is chiral only through the sign of its twist,
  // which the mirror reverses and a reversal of the sequence also produces.
  const int chair[6] = {-60, 60, -60, 60, -60, 60};
  // The chair's hash is unchanged by mirroring, while the twist of a five-ring must hash
  // differently from its mirror.
  EXPECT_EQ(ringTorsionHash(chair, 6, false), ringTorsionHash(chair, 6, true));
  const int twist5[5] = {-15, 40, -45, 30, -10};
  EXPECT_NE(ringTorsionHash(twist5, 5, false), ringTorsionHash(twist5, 5, true));
}

TEST(RingTorsionHash, RejectsSizesOutsideTheLibrary) {
  // Ten values allow the size-10 call to read every element. Sizes 2 and 10 return 0, while size 3
  // yields a nonzero hash.
  const int t[10] = {60, -60, 60, -60, 60, -60, 60, -60, 60, -60};
  EXPECT_EQ(ringTorsionHash(t, 2, false), 0u);
  EXPECT_EQ(ringTorsionHash(t, 10, false), 0u);
  EXPECT_NE(ringTorsionHash(t, 3, false), 0u);
}

// --- loader ----------------------------------------------------------------

class RingTemplateLoader : public ::testing::Test {
 protected:
  // Clears the loaded table after each test, so one test's load or edits cannot reach the next.
  void TearDown() override { resetDataState(); }
};

TEST_F(RingTemplateLoader, CopiesEveryEntryAndWritesTheBanner) {
  dravin_test::MessageCapture capture;
  const int loaded = loadRingTemplates();
  EXPECT_EQ(capture.text(), "Ring templates, version 3.0 March, 2001 ");
  const auto entries = libraryEntries();
  ASSERT_EQ(loaded, static_cast<int>(entries.size()));
  ASSERT_EQ(nRingTemplates, loaded);
  ASSERT_NE(ringTemplates, nullptr);
  for (int k = 0; k < loaded; ++k) {
    const RingTemplateEntry& e = *entries[static_cast<std::size_t>(k)];
    const RingTemplate& t = ringTemplates[k];
    SCOPED_TRACE(describe(e));
    EXPECT_EQ(t.size, e.size);
    EXPECT_EQ(t.energy, e.energy);
    EXPECT_EQ(t.gamma, e.gamma);
    EXPECT_STREQ(t.name, e.name);
    // The name must be a separate copy with equal text, not the library's pointer.
    EXPECT_NE(static_cast<const void*>(t.name), static_cast<const void*>(e.name));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(t.torsion[i], e.torsion[i]);
    // Both hashes are computed at load time. link starts null in every loaded template.
    EXPECT_EQ(t.hashPlus, ringTorsionHash(e.torsion, e.size, false));
    EXPECT_EQ(t.hashMinus, ringTorsionHash(e.torsion, e.size, true));
    EXPECT_EQ(t.link, nullptr);
  }
}

TEST_F(RingTemplateLoader, ReloadReplacesTheTableAndResetEmptiesIt) {
  dravin_test::MessageCapture capture;
  const int first = loadRingTemplates();
  // Setting link in the first table and reloading shows that a load rebuilds the table rather than
  // keeping it. The banner is written once per load.
  ringTemplates[0].link = &ringTemplates[0];
  const int second = loadRingTemplates();
  EXPECT_EQ(first, second);
  EXPECT_EQ(ringTemplates[0].link, nullptr);
  EXPECT_EQ(capture.text(),
            "Ring templates, version 3.0 March, 2001 Ring templates, version 3.0 March, 2001 ");
  resetDataState();
  EXPECT_EQ(ringTemplates, nullptr);
  EXPECT_EQ(nRingTemplates, 0);
}

TEST_F(RingTemplateLoader, ChairAndBoatTemplatesHashApart) {
  dravin_test::MessageCapture capture;
  ASSERT_GT(loadRingTemplates(), 0);
  const RingTemplate* chair = nullptr;
  for (int k = 0; k < nRingTemplates; ++k) {
    if (ringTemplates[k].size == 6 && ringTemplates[k].gamma == 24 &&
        std::strcmp(ringTemplates[k].name, "chair") == 0) {
      chair = &ringTemplates[k];
    }
  }
  ASSERT_NE(chair, nullptr);
  EXPECT_EQ(chair->hashPlus, chair->hashMinus);
  for (int k = 0; k < nRingTemplates; ++k) {
    const RingTemplate& t = ringTemplates[k];
    // strstr accepts any name containing "boat", starred variants included. Each such six-ring of
    // gamma 24 must differ from the chair in both of its hashes.
    if (t.size != 6 || t.gamma != 24 || std::strstr(t.name, "boat") == nullptr) continue;
    SCOPED_TRACE(t.name);
    EXPECT_NE(t.hashPlus, chair->hashPlus);
    EXPECT_NE(t.hashMinus, chair->hashPlus);
  }
}

}  // namespace
