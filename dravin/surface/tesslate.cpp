// Triangulation of the surface spheres: a regular dodecahedron with its face
// centres (60 triangles) refined by edge bisection, the midpoints projected
// back onto the sphere (a geodesic subdivision).
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "dravin/misc/misc.h"
#include "dravin/surface/surface.h"

namespace Dravin::Implementation {

namespace {

/// Unit vertices of the start dodecahedron: the cube corners (±1, ±1, ±1)
/// and the cyclic permutations of (0, ±1/phi, ±phi), divided by sqrt(3).
constexpr double kDodecahedron[20][3] = {
    {0.57735026918962584, 0.57735026918962584, 0.57735026918962584},
    {0.57735026918962584, 0.57735026918962584, -0.57735026918962584},
    {0.57735026918962584, -0.57735026918962584, 0.57735026918962584},
    {0.57735026918962584, -0.57735026918962584, -0.57735026918962584},
    {-0.57735026918962584, 0.57735026918962584, 0.57735026918962584},
    {-0.57735026918962584, 0.57735026918962584, -0.57735026918962584},
    {-0.57735026918962584, -0.57735026918962584, 0.57735026918962584},
    {-0.57735026918962584, -0.57735026918962584, -0.57735026918962584},
    {0.0, 0.35682208977308993, 0.93417235896271578},
    {0.35682208977308993, 0.93417235896271578, 0.0},
    {0.93417235896271578, 0.0, 0.35682208977308993},
    {0.0, 0.35682208977308993, -0.93417235896271578},
    {0.35682208977308993, -0.93417235896271578, 0.0},
    {0.93417235896271578, 0.0, -0.35682208977308993},
    {0.0, -0.35682208977308993, 0.93417235896271578},
    {-0.35682208977308993, 0.93417235896271578, 0.0},
    {-0.93417235896271578, 0.0, 0.35682208977308993},
    {0.0, -0.35682208977308993, -0.93417235896271578},
    {-0.35682208977308993, -0.93417235896271578, 0.0},
    {-0.93417235896271578, 0.0, -0.35682208977308993},
};

/// Unit directions of the centres of its 12 pentagonal faces (the vertices
/// of the dual icosahedron), face k first.
constexpr double kFaceCentres[12][3] = {
    {0.0, 0.85065080835203999, 0.52573111211913359},
    {0.85065080835203999, 0.52573111211913359, 0.0},
    {0.52573111211913359, 0.0, 0.85065080835203999},
    {0.0, 0.85065080835203999, -0.52573111211913359},
    {0.85065080835203999, -0.52573111211913359, 0.0},
    {0.52573111211913359, 0.0, -0.85065080835203999},
    {0.0, -0.85065080835203999, 0.52573111211913359},
    {-0.85065080835203999, 0.52573111211913359, 0.0},
    {-0.52573111211913359, 0.0, 0.85065080835203999},
    {0.0, -0.85065080835203999, -0.52573111211913359},
    {-0.85065080835203999, -0.52573111211913359, 0.0},
    {-0.52573111211913359, 0.0, -0.85065080835203999},
};

/// The pentagons: dodecahedron vertices of face k in order around its centre.
constexpr int kPentagons[12][5] = {
    {0, 9, 15, 4, 8},   {0, 10, 13, 1, 9},  {0, 8, 14, 2, 10},  {1, 11, 5, 15, 9},
    {2, 12, 3, 13, 10}, {1, 13, 3, 17, 11}, {2, 14, 6, 18, 12}, {4, 15, 5, 19, 16},
    {4, 16, 6, 14, 8},  {3, 12, 18, 7, 17}, {6, 16, 19, 7, 18}, {5, 11, 17, 7, 19},
};

/// A vertex lies inside a sphere when it is at least this much (Angstrom)
/// nearer to the centre than the radius.
constexpr double kBuriedMargin = 0.001;

/// Splits every triangle of `s` into four by its edge midpoints on the sphere.
void subdivide(SurfaceSphere& s) {
  std::map<std::pair<int, int>, int> midpoints;
  auto midpoint = [&](int a, int b) {
    const std::pair<int, int> key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    const auto found = midpoints.find(key);
    if (found != midpoints.end()) return found->second;
    const Vec3 m = unit((s.vertices[a] - s.centre) + (s.vertices[b] - s.centre));
    s.vertices.push_back(s.centre + m * s.radius);
    const int index = static_cast<int>(s.vertices.size()) - 1;
    midpoints.emplace(key, index);
    return index;
  };
  std::vector<SurfaceTriangle> finer;
  finer.reserve(4 * s.triangles.size());
  for (const SurfaceTriangle& t : s.triangles) {
    const int a = t.vertex[0];
    const int b = t.vertex[1];
    const int c = t.vertex[2];
    const int ab = midpoint(a, b);
    const int bc = midpoint(b, c);
    const int ca = midpoint(c, a);
    finer.push_back({{a, ab, ca}});
    finer.push_back({{ab, b, bc}});
    finer.push_back({{ca, bc, c}});
    finer.push_back({{ab, bc, ca}});
  }
  s.triangles = std::move(finer);
}

void tesslate_sphere(SurfaceSphere& s) {
  s.vertices.clear();
  s.triangles.clear();
  for (const auto& v : kDodecahedron)
    s.vertices.push_back(s.centre + Vec3{v[0], v[1], v[2]} * s.radius);
  for (const auto& v : kFaceCentres)
    s.vertices.push_back(s.centre + Vec3{v[0], v[1], v[2]} * s.radius);
  for (int f = 0; f < 12; ++f) {
    for (int k = 0; k < 5; ++k) {
      s.triangles.push_back({{20 + f, kPentagons[f][k], kPentagons[f][(k + 1) % 5]}});
    }
  }
  const int halvings = surfaceSettings.firstLevel - 1 + surfaceSettings.secondLevel;
  for (int level = 0; level < halvings; ++level) subdivide(s);

  s.buriedBy.assign(s.vertices.size(), {});
  for (std::size_t v = 0; v < s.vertices.size(); ++v) {
    for (int other : s.neighbours) {
      const SurfaceSphere& o = surfaceSpheres[static_cast<std::size_t>(other)];
      if (distance(s.vertices[v], o.centre) + kBuriedMargin < o.radius)
        s.buriedBy[v].push_back(other);
    }
  }
  std::vector<SurfaceTriangle> kept;
  for (SurfaceTriangle& t : s.triangles) {
    const auto& b0 = s.buriedBy[static_cast<std::size_t>(t.vertex[0])];
    const auto& b1 = s.buriedBy[static_cast<std::size_t>(t.vertex[1])];
    const auto& b2 = s.buriedBy[static_cast<std::size_t>(t.vertex[2])];
    bool common = false;
    for (int sphere : b0) {
      const bool in1 = std::find(b1.begin(), b1.end(), sphere) != b1.end();
      const bool in2 = std::find(b2.begin(), b2.end(), sphere) != b2.end();
      if (in1 && in2) common = true;
    }
    if (common) continue;
    if (!b0.empty() || !b1.empty() || !b2.empty()) t.flags |= kTriangleBuried;
    if ((t.flags & kTriangleBuried) && surfaceSettings.removeFlagged) continue;
    kept.push_back(t);
  }
  s.triangles = std::move(kept);
}

}  // namespace

void tesslate() {
  std::uint32_t clock = 0;
  elapsed(&clock, 1);
  for (SurfaceSphere& s : surfaceSpheres) tesslate_sphere(s);
  message("INFORMATION tesslate(): Tesselation of spheres in %d msec\n", elapsed(&clock, 0));
}

}  // namespace Dravin::Implementation
