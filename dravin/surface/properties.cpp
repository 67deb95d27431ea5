// Property values on the surface points: the atom property table, the
// electrostatic potential of point charges and the hydrophobicity
// potentials of Heiden et al. (J. Comput.-Aided Mol. Des. 7 (1993) 503) and
// of Audry et al. (Eur. J. Med. Chem. 21 (1986) 71).
#include <cmath>
#include <functional>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/surface/surface.h"

namespace Dravin::Implementation {

namespace {

/// Coulomb constant in kcal/mol * Angstrom / e^2.
constexpr double kCoulomb = 332.0637;

/// Atom positions of currentCT, index 0 = atom 1.
std::vector<Vec3> atom_positions() {
  std::vector<Vec3> xyz;
  if (currentCT == nullptr || coords3D == nullptr) return xyz;
  xyz.reserve(static_cast<std::size_t>(currentCT->nAtoms));
  for (int n = 1; n <= currentCT->nAtoms; ++n) xyz.push_back(atomPosition(coords3D, n));
  return xyz;
}

}  // namespace

/// Sets the value of every point (evaluatePoints) and of every vertex with
/// the triangle means (evaluateTriangles) to value_at(position).
void evaluateSurface(const std::function<double(const Vec3&)>& value_at) {
  for (SurfaceSphere& s : surfaceSpheres) {
    if (surfaceSettings.evaluatePoints) {
      for (SurfacePoint& p : s.points) p.value = value_at(p.position);
    }
    if (surfaceSettings.evaluateTriangles) {
      s.vertexValues.resize(s.vertices.size());
      for (std::size_t v = 0; v < s.vertices.size(); ++v)
        s.vertexValues[v] = value_at(s.vertices[v]);
      for (SurfaceTriangle& t : s.triangles) {
        t.value = (s.vertexValues[static_cast<std::size_t>(t.vertex[0])] +
                   s.vertexValues[static_cast<std::size_t>(t.vertex[1])] +
                   s.vertexValues[static_cast<std::size_t>(t.vertex[2])]) /
                  3.0;
      }
    }
  }
}

void addAtomProperty(const std::string& name, std::vector<double> values) {
  AtomProperty entry;
  entry.name = name;
  entry.type = kAtomPropertyDoubles;
  entry.count = static_cast<int>(values.size());
  entry.values = std::move(values);
  atomProperties.push_back(std::move(entry));
}

const AtomProperty* findAtomProperty(const std::string& name) {
  if (currentCT == nullptr) return nullptr;
  for (auto it = atomProperties.rbegin(); it != atomProperties.rend(); ++it) {
    if (it->name == name && it->type == kAtomPropertyDoubles && it->count == currentCT->nAtoms &&
        static_cast<int>(it->values.size()) == it->count)
      return &*it;
  }
  return nullptr;
}

int elstat() {
  const AtomProperty* charges = findAtomProperty(kChargeProperty);
  if (charges == nullptr) {
    message("ERROR elstat(): No %s under ATOPROP read in\n", kChargeProperty);
    return 0;
  }
  const std::vector<Vec3> xyz = atom_positions();
  const double factor = kCoulomb / propertySettings.dielectric;
  evaluateSurface([&](const Vec3& p) {
    double sum = 0.0;
    for (std::size_t i = 0; i < xyz.size(); ++i) {
      const double d = distance(p, xyz[i]);
      // A point never sits on an atom centre (it lies on a sphere around it);
      // a zero distance can only come from a sphere of radius 0.
      if (d > 0.0) sum += charges->values[i] / d;
    }
    return factor * sum;
  });
  return 1;
}

void hydrophobicity() {
  const AtomProperty* contributions = findAtomProperty(kHydrophobicityProperty);
  if (contributions == nullptr) {
    // The potential is undefined without contributions; 0 (neutral) keeps
    // the autocorrelation well defined.
    message("WARNING hydrophobicity(): No %s under ATOPROP read in, values set to 0\n",
            kHydrophobicityProperty);
    evaluateSurface([](const Vec3&) { return 0.0; });
    return;
  }
  const std::vector<Vec3> xyz = atom_positions();
  const std::vector<double>& f = contributions->values;
  if (propertySettings.hydrophobicityModel == kHydrophobicityAudry) {
    evaluateSurface([&](const Vec3& p) {
      double sum = 0.0;
      for (std::size_t i = 0; i < xyz.size(); ++i) sum += f[i] / (1.0 + distance(p, xyz[i]));
      return sum;
    });
    return;
  }
  const double numerator = 1.0 + std::exp(-4.0);
  evaluateSurface([&](const Vec3& p) {
    double weighted = 0.0;
    double weights = 0.0;
    for (std::size_t i = 0; i < xyz.size(); ++i) {
      const double g = numerator / (1.0 + std::exp(distance(p, xyz[i]) - 4.0));
      weighted += f[i] * g;
      weights += g;
    }
    return weights > 0.0 ? weighted / weights : 0.0;
  });
}

}  // namespace Dravin::Implementation
