// Module-wide state of the molecular surface: the surface and property
// settings, the sphere list with its vertices, triangles and points, and the
// atom property table. Defined in surface/state.cpp; resetSurfaceState() is
// its one reset and release_surface_molecule() its per-molecule release.
#pragma once

#include <string>
#include <vector>

#include "dravin/misc/vec3.h"

namespace Dravin::Implementation {

/// Surface models: atom spheres of van der Waals size with crevice-filling
/// spheres (Conolly) or spheres enlarged by the probe (Richards, a
/// solvent-accessible surface).
inline constexpr int kSurfaceRichards = 0;
inline constexpr int kSurfaceConolly = 1;

/// Hydrophobicity potentials.
inline constexpr int kHydrophobicityHeiden = 1;
inline constexpr int kHydrophobicityAudry = 2;

/// Autocorrelation forms.
inline constexpr int kAutocorrMoreau = 0;
inline constexpr int kAutocorrMoran = 1;
inline constexpr int kAutocorrGeary = 2;

/// Value type of an atom property entry holding one double per atom.
inline constexpr int kAtomPropertyDoubles = 2;

/// Most surface points of one molecule. The autocorrelation visits every
/// pair of points, so its time grows with the square of the count: 60000
/// points are 1.8e9 pairs, a few seconds; a drug-sized molecule has a few
/// thousand at the default density. points() stops past this bound and
/// acvec() refuses to run on more.
inline constexpr int kMaxSurfacePoints = 60000;

/// The settings of sphere and point generation (set before each run).
struct SurfaceSettings {
  double density = 10.0;        ///< surface points per square Angstrom
  int model = kSurfaceConolly;  ///< kSurfaceConolly or kSurfaceRichards
  double radiusScale = 1.0;     ///< factor on every contact radius
  double probeRadius = 2.5;     ///< Angstrom
  int firstLevel = 1;           ///< subdivision levels of the triangulation:
  int secondLevel = 2;          ///< firstLevel - 1 + secondLevel halvings of every edge
  int evaluateTriangles = 0;    ///< 1: property evaluators fill vertices and triangles too
  int evaluatePoints = 1;       ///< 1: property evaluators fill the points
  int removeFlagged = 0;        ///< 1: tesslate drops triangles with a buried vertex
  /// 1: the point grids of every sphere are laid out along the molecule's
  /// principal axes (surfaceFrame), so the points turn with the molecule;
  /// 0: along the coordinate axes of the input.
  int moleculeFrame = 1;
  /// 1: each sphere keeps round(4 pi r^2 x density) places of its grid,
  /// taken evenly row by row, so that points over density is the exposed
  /// area; 0: every place of the grid (a few per cent more, as the row and
  /// column counts are rounded up to even numbers).
  int areaCount = 1;
};

/// The axes along which points() lays out its latitude-longitude grids and
/// the frame in which spheres() orders equivalent atoms. With moleculeFrame
/// the origin is the centre of the atoms weighted by atomic number and the
/// axes are the principal axes of that weighted spread (largest first), each
/// pointing to the side with the larger third moment, the third their cross
/// product; otherwise the coordinate axes at the origin.
struct SurfaceFrame {
  Vec3 origin;
  Vec3 axes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};

/// The settings of the property evaluators and the autocorrelation.
struct PropertySettings {
  double dielectric = 1.0;                          ///< epsilon of the ESP
  int hydrophobicityModel = kHydrophobicityHeiden;  ///< Heiden or Audry
  int autocorrModel = kAutocorrMoreau;              ///< Moreau, Moran or Geary
  double minDist = 1.0;                             ///< dmin, Angstrom
  double maxDist = 13.0;                            ///< dmax, Angstrom
  int intervals = 12;                               ///< L, distance bins
};

/// One triangle of a sphere's triangulation.
struct SurfaceTriangle {
  int vertex[3];       ///< indexes into the sphere's vertices
  double value = 0.0;  ///< mean property value of its vertices
  int flags = 0;       ///< kTriangleBuried when a vertex lies inside a neighbour
};
inline constexpr int kTriangleBuried = 1;

/// One surface point.
struct SurfacePoint {
  int atom;            ///< atom number of the owning sphere, 0 for an added sphere
  Vec3 position;       ///< Angstrom
  double value = 0.0;  ///< property value
};

/// One sphere of the molecular surface.
struct SurfaceSphere {
  int atom;                          ///< atom number, 0 for a crevice-filling sphere
  int number;                        ///< 0-based, in creation order
  double radius;                     ///< Angstrom
  Vec3 centre;                       ///< Angstrom
  std::vector<Vec3> vertices;        ///< triangulation vertices on the sphere
  std::vector<double> vertexValues;  ///< property value per vertex (triangle evaluation)
  /// The neighbour spheres that bury each vertex: those of vertex v are
  /// buriedBy[buriedStart[v]] up to buriedBy[buriedStart[v + 1]], in the
  /// order of the neighbour list.
  std::vector<int> buriedStart;
  std::vector<int> buriedBy;
  std::vector<int> neighbours;  ///< spheres whose centres are closer than the radius sum
  std::vector<SurfaceTriangle> triangles;
  std::vector<SurfacePoint> points;  ///< in generation order
};

/// One entry of the atom property table.
struct AtomProperty {
  std::string name;  ///< the host property's name ("A_QTOT", "A_XLOGP")
  int type = kAtomPropertyDoubles;
  int count = 0;               ///< must equal nAtoms to be found
  std::vector<double> values;  ///< per atom, CT order (index 0 = atom 1)
};

// ---------------------------------------------------------------------------
// Module-wide state (defined in surface/state.cpp).

extern SurfaceSettings surfaceSettings;
extern PropertySettings propertySettings;
/// All spheres of the current molecule in creation order (sphere k has number k).
extern std::vector<SurfaceSphere> surfaceSpheres;
/// The atom property table, newest entry last.
extern std::vector<AtomProperty> atomProperties;
/// The frame of the current molecule's surface (set by spheres()).
extern SurfaceFrame surfaceFrame;

/// Per-molecule release: freeSurface() and an empty atom property table.
/// Leaves the settings alone.
void release_surface_molecule();

/// The one reset of the module: the per-molecule release and every setting
/// back to its default.
void resetSurfaceState();

}  // namespace Dravin::Implementation
