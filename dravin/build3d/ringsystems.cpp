// Ring systems of the molecule being built: found by flood fill over ring
// bonds, each cut into its own CT (ring atoms and their direct neighbours,
// the cut neighbours saturated with hydrogens), prepared on its own and
// given its conformer list by the template path or the big-ring path.
#include <cstdlib>
#include <vector>

#include "dravin/build3d/gen3d.h"
#include "dravin/build3d/rings.h"
#include "dravin/build3d/state.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/queries.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {

namespace {

/// Highest atomic number of a chemical element (above: pseudo atoms).
constexpr int kLastChemicalElement = 104;

/// The neighbour data and rings of currentCT, rebuilt.
void refresh_derived_data() {
  buildBondList();
  perceiveRings(1);
}

/// Gives every atom of the system copy the charge it has in the molecule.
/// A molecule that gives its free electrons may leave the charges unset (an
/// ammonium nitrogen is known by its four bonds and no free electrons);
/// refilling hydrogens by the octet rule from a zero charge would give such a
/// nitrogen a fifth hydrogen. The charge follows from the molecule's own
/// bonds, so a cut atom keeps it on the hydrogen that replaces the cut bond.
void carry_charges(_CT* copy, const _CT* molecule, const std::vector<int>& molecule_atom) {
  for (int a = 1; a <= copy->nAtoms; ++a) {
    const int m = molecule_atom[static_cast<std::size_t>(a)];
    if (m < 1 || m > molecule->nAtoms) continue;
    const CTAtom& whole = atomOf(molecule, m);
    if (whole.element < 1 || whole.element > kLastChemicalElement) continue;
    atomOf(copy, a).charge = valenceElectrons(whole.element) - bond_order_sum(whole) -
                             whole.nHydrogens - whole.freeElectrons;
  }
}

/// System number of every atom of currentCT (0 outside rings) by flood fill
/// over ring bonds, lowest-numbered unassigned ring atom first.
std::vector<int> number_systems(int* n_systems) {
  const _CT* ct = currentCT;
  const int n = ct->nAtoms;
  std::vector<int> system(static_cast<std::size_t>(n) + 1, 0);
  int count = 0;
  std::vector<int> stack;
  for (int start = 1; start <= n; ++start) {
    if ((atomOf(ct, start).atomFlags & kAtomRing) == 0 || system[start] != 0) continue;
    system[start] = ++count;
    stack.assign(1, start);
    while (!stack.empty()) {
      const int a = stack.back();
      stack.pop_back();
      const CTAtom& rec = atomOf(ct, a);
      for (int p = 0; p < kMaxNeighbours && rec.nbr[p] != 0; ++p) {
        const int b = rec.nbr[p];
        if ((rec.bondFlags[p] & kBondRing) == 0 || system[b] != 0) continue;
        system[b] = count;
        stack.push_back(b);
      }
    }
  }
  *n_systems = count;
  return system;
}

}  // namespace

void ringsystems() {
  releaseRingSystems();
  _CT* const molecule = currentCT;
  if (molecule == nullptr || nRings <= 0) return;
  int n_systems = 0;
  const std::vector<int> system = number_systems(&n_systems);
  const int n = molecule->nAtoms;

  // A system is big as soon as one of its atoms lies in a ring of more than
  // nine members.
  std::vector<int> big(static_cast<std::size_t>(n_systems) + 1, 0);
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    if (size <= kMaxTemplateRingSize) continue;
    const int* members = ringMembers(r);
    for (int k = 0; k < size; ++k) {
      const int s = system[static_cast<std::size_t>(members[k])];
      if (s > 0) big[static_cast<std::size_t>(s)] = 1;
    }
  }

  std::vector<unsigned char> keep(static_cast<std::size_t>(n) + 1);
  for (int s = 1; s <= n_systems; ++s) {
    std::fill(keep.begin(), keep.end(), 0);
    for (int a = 1; a <= n; ++a) {
      if (system[static_cast<std::size_t>(a)] != s) continue;
      keep[static_cast<std::size_t>(a)] = 1;
      const CTAtom& rec = atomOf(molecule, a);
      for (int p = 0; p < kMaxNeighbours && rec.nbr[p] != 0; ++p) {
        keep[static_cast<std::size_t>(rec.nbr[p])] = 1;
      }
    }
    RingSystem record;
    int kept = 0;
    for (int a = 1; a <= n; ++a) kept += keep[static_cast<std::size_t>(a)];
    record.moleculeAtom.assign(static_cast<std::size_t>(kept) + 1, 0);
    record.ct = subsetCT(molecule, keep.data(), record.moleculeAtom.data());
    // The cut first-shell atoms are saturated with implicit hydrogens, which
    // follow from the charges by the octet rule.
    if (molecule->fillHydrogens == 0) carry_charges(record.ct, molecule, record.moleculeAtom);
    record.ct->fillHydrogens = 1;
    completeCT(record.ct);
    record.templatePath = big[static_cast<std::size_t>(s)] ? 0 : 1;
    if (ringAtom > 0 && ringAtom <= n && system[static_cast<std::size_t>(ringAtom)] == s) {
      ringSystemOnly = s;
    }
    ringSystems.push_back(std::move(record));
  }
  // completeCT left the lists of the last system behind.
  currentCT = molecule;
  refresh_derived_data();
}

namespace {

/// Hands the molecule's geometry type to every atom of the system copy that
/// kept all its neighbours and hydrogens (the atoms of the rings and any
/// shell atom left whole); cut shell atoms keep the type of their saturated
/// form.
void give_molecule_geometry(_CT* copy, const _CT* molecule, const RingSystem& record,
                            const std::vector<int>& molecule_geometry) {
  copy->hybridisationGiven = 2;
  for (int a = 1; a <= copy->nAtoms; ++a) {
    CTAtom& atom = atomOf(copy, a);
    atom.atomType = 0;
    const int m = record.moleculeAtom[static_cast<std::size_t>(a)];
    if (m < 1 || m > molecule->nAtoms) continue;
    const CTAtom& whole = atomOf(molecule, m);
    if (neighbourCount(copy, a) != neighbourCount(molecule, m) ||
        atom.nHydrogens != whole.nHydrogens) {
      continue;
    }
    atom.atomType = molecule_geometry[static_cast<std::size_t>(m)];
  }
}

}  // namespace

int ringconfs() {
  _CT* const molecule = currentCT;
  if (ringSystems.empty()) return 1;

  // Substituent values come from the whole molecule: a cut neighbour would
  // look smaller than it is.
  computeSubstituentValues();
  const std::vector<int> molecule_values = substituentValues;
  const std::vector<unsigned char> molecule_aromatic = aromaticSubstituents;

  // Geometry types come from the whole molecule as well: cutting the
  // carbonyl off an amide leaves its nitrogen an amine, and a pyramidal ring
  // conformer does not fit the planar nitrogen of the molecule.
  const std::vector<int> molecule_geometry(geometryType, geometryType + molecule->nAtoms + 1);

  const int saved_multi = multiConf;
  int result = 1;
  PrepContext molecule_tables;
  molecule_tables.take();
  for (std::size_t k = 0; k < ringSystems.size(); ++k) {
    RingSystem& record = ringSystems[k];
    multiConf = saved_multi;
    if (multiConf && ringSystemOnly > 0 && ringSystemOnly != static_cast<int>(k) + 1) {
      multiConf = 0;
    }
    _CT* copy = duplicateCT(record.ct);
    give_molecule_geometry(copy, molecule, record, molecule_geometry);
    currentCT = copy;
    refresh_derived_data();
    prepareGeometry();
    substituentValues.assign(static_cast<std::size_t>(copy->nAtoms) + 1, 0);
    aromaticSubstituents.assign(static_cast<std::size_t>(copy->nAtoms) + 1, 0);
    for (int a = 1; a <= copy->nAtoms; ++a) {
      const int m = record.moleculeAtom[static_cast<std::size_t>(a)];
      if (m > 0 && static_cast<std::size_t>(m) < molecule_values.size()) {
        substituentValues[static_cast<std::size_t>(a)] =
            molecule_values[static_cast<std::size_t>(m)];
        aromaticSubstituents[static_cast<std::size_t>(a)] =
            molecule_aromatic[static_cast<std::size_t>(m)];
      }
    }
    ringConformers.clear();
    std::free(coords3D);
    coords3D = nullptr;
    const int built = record.templatePath ? ringfrag(multiConf) : bigsys();
    record.conformers = std::move(ringConformers);
    ringConformers.clear();
    std::free(coords3D);
    coords3D = nullptr;
    releasePrepArrays();
    freeCT(copy);
    currentCT = molecule;
    if (built <= 0 || record.conformers.empty()) {
      result = 0;
      break;
    }
  }
  molecule_tables.restore();
  multiConf = saved_multi;
  currentCT = molecule;
  substituentValues = molecule_values;
  aromaticSubstituents = molecule_aromatic;
  refresh_derived_data();
  return result;
}

int buildRingSystems() {
  releaseRingSystems();
  if (nRings <= 0) return 1;
  ringsystems();
  return ringconfs();
}

}  // namespace Dravin::Implementation
