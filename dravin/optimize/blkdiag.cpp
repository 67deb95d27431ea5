// Block-diagonal Newton-Raphson: each atom in turn takes the Newton step of
// its own 3x3 second-derivative block, the couplings between atoms ignored.
#include <cmath>

#include "dravin/misc/misc.h"
#include "dravin/optimize/minimize.h"
#include "dravin/optimize/state.h"

namespace Dravin::Implementation {

namespace {

// Solves H s = -g for the symmetric block H = (dxx dxy dxz; . dyy dyz; . . dzz)
// by Gaussian elimination in x, y, z order. Returns 0 on success or the
// number (1..3) of the pivot that vanished.
int solveBlock(const double h[6], const double g[3], double step[3]) {
  const double dxx = h[0], dxy = h[1], dxz = h[2], dyy = h[3], dyz = h[4], dzz = h[5];
  if (std::fabs(dxx) < kBlkdiagMinPivot) return 1;
  const double q2 = dyy - dxy * dxy / dxx;
  if (std::fabs(q2) < kBlkdiagMinPivot) return 2;
  const double p2 = dxz * dxy / dxx - dyz;
  // Third pivot with its sign reversed: dzz - dxz^2/dxx - p2^2/q2 = -r3.
  const double r3 = dxz * dxz / dxx + p2 * p2 / q2 - dzz;
  if (std::fabs(r3) < kBlkdiagMinPivot) return 3;
  // Right-hand side -g, eliminated alongside.
  const double bx = -g[0];
  const double by = -g[1] - dxy / dxx * bx;
  const double bz = -g[2] - dxz / dxx * bx + p2 / q2 * by;
  const double sz = -bz / r3;
  const double sy = (by + p2 * sz) / q2;
  const double sx = (bx - dxy * sy - dxz * sz) / dxx;
  step[0] = sx;
  step[1] = sy;
  step[2] = sz;
  return 0;
}

}  // namespace

int blkdiag(int n, std::span<double> x, const EnergyFunction& energy,
            const AtomGradientFunction& atom_gradient, const AtomBlockFunction& atom_block,
            int max_iterations, double eps, double max_move) {
  const bool trace = forceFieldTrace != 0;
  double previous = energy(x);
  if (trace) message("INFORMATION blkdiag(): Initial function value %10.4f\n", previous);
  for (int iteration = 1; iteration <= max_iterations; ++iteration) {
    double moved = 0.0;
    for (int atom = 0; atom < n; ++atom) {
      double g[3];
      double h[6];
      atom_gradient(x, atom, g);
      atom_block(x, atom, h);
      double s[3];
      switch (solveBlock(h, g, s)) {
        case 1:
          if (trace) message("ERROR blkdiag(): dxx = 0 (point %d)\n", atom + 1);
          return 0;
        case 2:
          if (trace) message("ERROR blkdiag(): q2 = 0 (point %d)\n", atom + 1);
          return 0;
        case 3:
          if (trace) {
            message("ERROR blkdiag(): (p2*p2/q2+dxz*dxz/dxx-dzz) = 0 (point %d)\n", atom + 1);
          }
          return 0;
        default:
          break;
      }
      double size = std::fabs(s[0]) + std::fabs(s[1]) + std::fabs(s[2]);
      if (size > max_move) {
        const double scale = max_move / size;
        for (double& c : s) c *= scale;
        size = max_move;
      }
      for (int k = 0; k < 3; ++k) x[3 * atom + k] += s[k];
      moved += size;
    }
    if (trace) {
      message("          Iteration %5d     avg. movement =%8.5f\n", iteration,
              n > 0 ? moved / n : 0.0);
    }
    if (iteration % 5 == 0) {
      const double e = energy(x);
      if (trace) message("   Function value %10.4f\n", e);
      if (e > previous) {
        if (trace) message("WARNING blkdiag(): Function value has gone up\n");
        return 0;
      }
      if (std::fabs(previous - e) < eps) {
        if (trace) message("INFORMATION blkdiag(): Function is minimized within %10.4f\n", eps);
        return 1;
      }
      previous = e;
    }
  }
  return 0;
}

}  // namespace Dravin::Implementation
