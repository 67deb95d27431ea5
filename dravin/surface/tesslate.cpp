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

/// The start polyhedron refined on the unit sphere. Every sphere's
/// triangulation is this one scaled and moved, so it is made once for each
/// number of halvings.
struct UnitTriangulation {
  std::vector<Vec3> vertices;
  std::vector<SurfaceTriangle> triangles;
};

/// Splits every triangle of `t` into four by its edge midpoints on the unit
/// sphere. New vertices are numbered in the order their edges are first met.
void subdivide(UnitTriangulation& t) {
  std::map<std::pair<int, int>, int> midpoints;
  auto midpoint = [&](int a, int b) {
    const std::pair<int, int> key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    const auto found = midpoints.find(key);
    if (found != midpoints.end()) return found->second;
    t.vertices.push_back(
        unit(t.vertices[static_cast<std::size_t>(a)] + t.vertices[static_cast<std::size_t>(b)]));
    const int index = static_cast<int>(t.vertices.size()) - 1;
    midpoints.emplace(key, index);
    return index;
  };
  std::vector<SurfaceTriangle> finer;
  finer.reserve(4 * t.triangles.size());
  for (const SurfaceTriangle& triangle : t.triangles) {
    const int a = triangle.vertex[0];
    const int b = triangle.vertex[1];
    const int c = triangle.vertex[2];
    const int ab = midpoint(a, b);
    const int bc = midpoint(b, c);
    const int ca = midpoint(c, a);
    finer.push_back({{a, ab, ca}});
    finer.push_back({{ab, b, bc}});
    finer.push_back({{ca, bc, c}});
    finer.push_back({{ab, bc, ca}});
  }
  t.triangles = std::move(finer);
}

const UnitTriangulation& unit_triangulation(int halvings) {
  // A constant table per subdivision depth, not molecule state.
  static std::map<int, UnitTriangulation> made;
  const auto found = made.find(halvings);
  if (found != made.end()) return found->second;
  UnitTriangulation t;
  for (const auto& v : kDodecahedron) t.vertices.push_back({v[0], v[1], v[2]});
  for (const auto& v : kFaceCentres) t.vertices.push_back({v[0], v[1], v[2]});
  for (int f = 0; f < 12; ++f) {
    for (int k = 0; k < 5; ++k)
      t.triangles.push_back({{20 + f, kPentagons[f][k], kPentagons[f][(k + 1) % 5]}});
  }
  for (int level = 0; level < halvings; ++level) subdivide(t);
  return made.emplace(halvings, std::move(t)).first->second;
}

void tesslate_sphere(SurfaceSphere& s, const UnitTriangulation& shape) {
  s.vertices.resize(shape.vertices.size());
  for (std::size_t v = 0; v < shape.vertices.size(); ++v)
    s.vertices[v] = s.centre + shape.vertices[v] * s.radius;

  // The burying spheres of every vertex, in the order of the neighbour
  // list. Squared distances decide all but a thin shell about each sphere's
  // radius less the margin, where the distance itself decides: outside the
  // squared radius a vertex is surely not buried, well inside the squared
  // inner radius surely is.
  const std::size_t count = s.neighbours.size();
  std::vector<double> nx(count), ny(count), nz(count), reach2(count), inner2(count);
  for (std::size_t k = 0; k < count; ++k) {
    const SurfaceSphere& o = surfaceSpheres[static_cast<std::size_t>(s.neighbours[k])];
    nx[k] = o.centre.x;
    ny[k] = o.centre.y;
    nz[k] = o.centre.z;
    reach2[k] = o.radius * o.radius;
    const double inner = o.radius - kBuriedMargin;
    inner2[k] = inner > 0.0 ? inner * inner * (1.0 - 1e-9) : -1.0;
  }
  s.buriedStart.assign(s.vertices.size() + 1, 0);
  s.buriedBy.clear();
  for (std::size_t v = 0; v < s.vertices.size(); ++v) {
    const Vec3 p = s.vertices[v];
    s.buriedStart[v] = static_cast<int>(s.buriedBy.size());
    for (std::size_t k = 0; k < count; ++k) {
      const double dx = p.x - nx[k], dy = p.y - ny[k], dz = p.z - nz[k];
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 >= reach2[k]) continue;
      if (d2 >= inner2[k]) {
        const SurfaceSphere& o = surfaceSpheres[static_cast<std::size_t>(s.neighbours[k])];
        if (!(distance(p, o.centre) + kBuriedMargin < o.radius)) continue;
      }
      s.buriedBy.push_back(s.neighbours[k]);
    }
  }
  s.buriedStart[s.vertices.size()] = static_cast<int>(s.buriedBy.size());

  auto buriers = [&s](int v) {
    const auto first = s.buriedBy.begin() + s.buriedStart[static_cast<std::size_t>(v)];
    const auto last = s.buriedBy.begin() + s.buriedStart[static_cast<std::size_t>(v) + 1];
    return std::make_pair(first, last);
  };
  s.triangles.clear();
  for (const SurfaceTriangle& shape_triangle : shape.triangles) {
    SurfaceTriangle t = shape_triangle;
    const auto [first0, last0] = buriers(t.vertex[0]);
    const auto [first1, last1] = buriers(t.vertex[1]);
    const auto [first2, last2] = buriers(t.vertex[2]);
    bool common = false;
    for (auto it = first0; it != last0 && !common; ++it) {
      common = std::find(first1, last1, *it) != last1 && std::find(first2, last2, *it) != last2;
    }
    if (common) continue;
    if (first0 != last0 || first1 != last1 || first2 != last2) t.flags |= kTriangleBuried;
    if ((t.flags & kTriangleBuried) && surfaceSettings.removeFlagged) continue;
    s.triangles.push_back(t);
  }
}

}  // namespace

void tesslate() {
  std::uint32_t clock = 0;
  elapsed(&clock, 1);
  const UnitTriangulation& shape =
      unit_triangulation(surfaceSettings.firstLevel - 1 + surfaceSettings.secondLevel);
  for (SurfaceSphere& s : surfaceSpheres) tesslate_sphere(s, shape);
  message("INFORMATION tesslate(): Tesselation of spheres in %d msec\n", elapsed(&clock, 0));
}

}  // namespace Dravin::Implementation
