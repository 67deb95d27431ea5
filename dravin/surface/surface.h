// The molecular surface of currentCT: atom-centred spheres (with
// crevice-filling spheres for the Conolly model), their triangulation,
// points scattered over the exposed sphere surfaces, property values on the
// points (electrostatic, hydrophobicity and hydrogen-bonding potentials) and
// the spatial autocorrelation of those values over distance intervals.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dravin/surface/state.h"

namespace Dravin::Implementation {

/// Seed of the point generator: the same molecule gets the same points.
inline constexpr unsigned kSurfacePointSeed = 12348734;
/// Name of the partial-charge entry of the atom property table.
inline constexpr const char* kChargeProperty = "A_QTOT";
/// Name of the atomic hydrophobicity entry of the atom property table.
inline constexpr const char* kHydrophobicityProperty = "A_XLOGP";

/// spheres: builds surfaceSpheres for currentCT with coords3D. Sets the
/// frame (setSurfaceFrame), then every atom of element 1..104, in the order
/// of surfaceAtomOrder(), gets a sphere of radiusScale times its contact radius (plus
/// the probe radius for the Richards model) at its position; other atoms get
/// none. For the Conolly model, spheres are then added on the axis of pairs
/// of spheres where a probe sphere cannot pass between them (crevice
/// filling), pass after pass until a pass adds none; guard counters end a
/// runaway filling without failure. Finally each sphere lists the spheres it
/// overlaps. Returns 1, or 0 with "ERROR spheres(): Generation of spheres
/// failed" when a radius or a coordinate is not a finite number (the sphere
/// list is then left empty).
int spheres();

/// setSurfaceFrame: sets surfaceFrame from the atoms of currentCT with a
/// sphere (see SurfaceFrame); the coordinate axes when moleculeFrame is 0 or
/// the atoms have no spread. Called by spheres().
void setSurfaceFrame();

/// Position p in surfaceFrame's coordinates.
Vec3 inSurfaceFrame(const Vec3& p);

/// The order in which atoms get their spheres and in which the neighbours
/// of an atom are taken: by symmetry class (atomWord9), then by place in
/// surfaceFrame (x, then y, then z), then by atom number. Neither key
/// depends on the numbering of the atoms or on their placement in space.
bool surfaceAtomBefore(int a, int b);

/// The atoms of currentCT (1..nAtoms) sorted by surfaceAtomBefore.
std::vector<int> surfaceAtomOrder();

/// tesslate: triangulates every sphere from a regular dodecahedron (20
/// vertices, 12 face centres, 60 triangles), subdividing every triangle
/// firstLevel - 1 + secondLevel times by edge midpoints projected onto the
/// sphere. Each vertex records the neighbour spheres that bury it (distance +
/// 0.001 below their radius); a triangle buried by one common sphere is
/// dropped, one with a buried vertex flagged (and dropped with removeFlagged).
void tesslate();

/// points: scatters points over every sphere on a latitude grid (poles on
/// the third axis of surfaceFrame, longitude 0 towards its first) with
/// jittered positions (rand re-seeded with kSurfacePointSeed, so every run
/// gives the same points) and keeps those not strictly inside a neighbour
/// sphere. With areaCount (the default) a sphere keeps round(4 pi r^2 x
/// density) places of its grid, taken evenly row by row (the grid's rounding
/// of its row and column counts up to even numbers holds a few per cent
/// more), so the count over density is the exposed area; without it every
/// place of the grid. Returns the number of points. When the expected count exceeds
/// kMaxSurfacePoints, generation stops with "ERROR points(): ..." and the
/// count returned is above kMaxSurfacePoints.
int points();

/// freeSurface: releases every sphere with its vertices, neighbour lists,
/// triangles and points.
void freeSurface();

/// Total number of points over all spheres.
int surfacePointCount();

/// Adds an entry of one double per atom to the atom property table (the
/// newest entry of a name hides older ones).
void addAtomProperty(const std::string& name, std::vector<double> values);

/// The newest entry named `name` with one double per atom of currentCT, or
/// null.
const AtomProperty* findAtomProperty(const std::string& name);

/// Sets the value of every point (with evaluatePoints) and of every vertex,
/// with each triangle the mean of its vertices (with evaluateTriangles), to
/// value_at(position). The common step of the property evaluators.
void evaluateSurface(const std::function<double(const Vec3&)>& value_at);

/// elstat: electrostatic potential (kcal/mol per elementary charge) on every
/// point, (332.0637 / dielectric) * sum_i q_i / |p - r_i| with the charges of
/// the kChargeProperty entry. Returns 1, or 0 with "ERROR elstat(): No A_QTOT
/// under ATOPROP read in" when the entry is missing.
int elstat();

/// hydrophobicity: hydrophobicity potential on every point from the atomic
/// contributions f_i of the kHydrophobicityProperty entry. Heiden:
/// sum_i f_i g(d_i) / sum_i g(d_i) with g(d) = (1 + e^-4) / (1 + e^(d - 4));
/// Audry: sum_i f_i / (1 + d_i); other model values use Heiden. When the
/// entry is missing every value is set to 0 and a warning written.
void hydrophobicity();

/// hbonding: hydrogen-bonding potential on every point: negative where
/// donor hydrogens dominate, positive where acceptor lone pairs do, 0 far
/// from both. Needs the geometry types of the preparation (geometryType).
void hbonding();

/// One lone-pair point of an acceptor atom.
struct LonePair {
  int atom;       ///< the acceptor
  Vec3 position;  ///< kLonePairDistance from the acceptor
};

/// Distance of a lone-pair point from its atom, Angstrom. Only its
/// direction enters the potential.
inline constexpr double kLonePairDistance = 1.0;

/// The acceptor atoms of currentCT with their lone-pair points (see
/// hbond.cpp for the construction).
std::vector<LonePair> lonePairs();

/// acvec: autocorrelation of the point values over the pair distances of
/// all unordered point pairs (each point with itself included), binned into
/// `intervals` equal intervals from dmin to dmax (a pair at dmax falls in no
/// bin), in the form `model` (Moreau, Moran or Geary; others give Moreau).
/// Writes `intervals` doubles to `out` (zeros where a sum, a pair count or
/// the variance is 0). Returns 1, or 0 with an ERROR message and zeros when
/// intervals < 1, dmin >= dmax, a bound is not finite, or there are more
/// than kMaxSurfacePoints points.
int acvec(double dmin, double dmax, int intervals, double* out, int model);

/// The same over a plain list of positions and values (acvec's core).
int autocorrelate(std::span<const Vec3> positions, std::span<const double> values, double dmin,
                  double dmax, int intervals, double* out, int model);

}  // namespace Dravin::Implementation
