// SYBYL (Tripos) atom and bond typing of the prepared molecule from geometry
// types, ring and aromatic marks, charges and free electrons; the N.3/N.pl3
// revision from 3D coordinates; geometry types from given atom types.
#include "dravin/prep/sybyl.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/queries.h"
#include "dravin/ct/rings.h"
#include "dravin/misc/misc.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {

const std::array<SybylType, kSybylTypeCount> sybylTypes = {{
    {"C3", 1, "C.3", 6, 0, 4},      {"C2", 2, "C.2", 6, 0, 3},      {"C1", 4, "C.1", 6, 0, 2},
    {"CAR", 3, "C.ar", 6, 0, 3},    {"CCAT", 33, "C.cat", 6, 1, 3}, {"N3", 5, "N.3", 7, 0, 4},
    {"N2", 6, "N.2", 7, 0, 3},      {"N1", 7, "N.1", 7, 0, 2},      {"NAR", 11, "N.ar", 7, 0, 3},
    {"NAM", 28, "N.am", 7, 0, 3},   {"NPL3", 19, "N.pl3", 7, 0, 3}, {"N4", 31, "N.4", 7, 1, 4},
    {"O3", 8, "O.3", 8, 0, 4},      {"O2", 9, "O.2", 8, 0, 3},      {"OCO2", 32, "O.co2", 8, 0, 3},
    {"OSPC", 8, "O.spc", 8, 0, 4},  {"OT3P", 8, "O.t3p", 8, 0, 4},  {"S3", 10, "S.3", 16, 0, 4},
    {"S2", 18, "S.2", 16, 0, 3},    {"SO", 29, "S.o", 16, 0, 4},    {"SO2", 30, "S.o2", 16, 0, 4},
    {"P3", 12, "P.3", 15, 0, 4},    {"H", 13, "H", 1, 0, 1},        {"HSPC", 13, "H.spc", 1, 0, 1},
    {"Ht3p", 13, "H.t3p", 1, 0, 1}, {"F", 16, "F", 9, 0, 1},        {"CL", 15, "Cl", 17, 0, 1},
    {"BR", 14, "Br", 35, 0, 1},     {"I", 17, "I", 53, 0, 1},       {"SI", 27, "Si", 14, 0, 4},
    {"LP", 20, "LP", 105, 0, 1},    {"DU", 26, "Du", 0, 0, 4},      {"NA", 21, "Na", 11, 0, 1},
    {"K", 22, "K", 19, 0, 1},       {"CA", 23, "Ca", 20, 0, 2},     {"LI", 24, "Li", 3, 0, 2},
    {"AL", 25, "Al", 13, 0, 3},     {"R", 100, "", 0, 0, 0},        {"CANY", 101, "", 0, 0, 0},
    {"OANY", 102, "", 0, 0, 0},     {"NANY", 103, "", 0, 0, 0},     {"SANY", 104, "", 0, 0, 0},
    {"ANY", 105, "Any", 0, 0, 0},   {"ANY3", 106, "", 0, 0, 0},     {"ANY2", 107, "", 0, 0, 0},
    {"X", 108, "", 0, 0, 0},        {"HALO", 109, "", 0, 0, 0},
}};

const SybylType* sybylTypeOfCode(int code) {
  for (const SybylType& row : sybylTypes) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

const char* sybylName(int code) {
  const SybylType* row = sybylTypeOfCode(code);
  return row != nullptr ? row->name : "";
}

namespace {

const CTAtom& at(int n) {
  return atomOf(currentCT, n);
}

/// True when atom n carries a neighbour of element `element` (8 or 16, or
/// either with 0 for "O or S") bonded by a double bond.
bool hasDoubleBondedOS(int n, bool sulfur_too) {
  const CTAtom& rec = at(n);
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (rec.bondOrder[k] != 2) continue;
    const int e = at(rec.nbr[k]).element;
    if (e == 8 || (sulfur_too && e == 16)) return true;
  }
  return false;
}

/// Carbonyl or thiocarbonyl carbon: trigonal carbon with a double-bonded O
/// or S.
bool isAcylCarbon(int n) {
  return at(n).element == 6 && geometryType[n] == kGeomTrigonal && hasDoubleBondedOS(n, true);
}

/// Sulfonyl or sulfinyl sulfur: tetrahedral sulfur with a double-bonded O.
bool isSulfonylSulfur(int n) {
  return at(n).element == 16 && geometryType[n] == kGeomTetrahedral && hasDoubleBondedOS(n, false);
}

/// Amide nitrogen: neutral trigonal nitrogen with a lone pair and three
/// connections bonded to an acyl carbon or a sulfonyl sulfur.
bool isAmideNitrogen(int n) {
  const CTAtom& rec = at(n);
  if (rec.element != 7 || rec.charge != 0 || geometryType[n] != kGeomTrigonal) return false;
  if (rec.freeElectrons < 2 || connection_count(currentCT, n) != 3) return false;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    if (isAcylCarbon(rec.nbr[k]) || isSulfonylSulfur(rec.nbr[k])) return true;
  }
  return false;
}

/// Amidinium centre: a trigonal carbon with more than one heavy neighbour,
/// single-bonded to at least one neutral trigonal nitrogen with three
/// connections and double-bonded to exactly one trigonal nitrogen of charge
/// +1.
bool isAmidiniumCentre(int n) {
  const CTAtom& rec = at(n);
  if (rec.element != 6 || geometryType[n] != kGeomTrigonal) return false;
  int heavy = 0;
  int neutral_single = 0;
  int cationic_double = 0;
  for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
    const int x = rec.nbr[k];
    const CTAtom& nx = at(x);
    if (nx.element != 1) ++heavy;
    if (nx.element != 7 || geometryType[x] != kGeomTrigonal) continue;
    if (rec.bondOrder[k] == 1 && nx.charge == 0 && connection_count(currentCT, x) == 3)
      ++neutral_single;
    if (rec.bondOrder[k] == 2 && nx.charge == 1) ++cationic_double;
  }
  return heavy > 1 && neutral_single >= 1 && cationic_double == 1;
}

/// Terminal oxygen: one neighbour, no hydrogen.
bool isTerminalOxygen(int n) {
  return at(n).element == 8 && neighbourCount(currentCT, n) == 1 && at(n).nHydrogens == 0;
}

/// Oxygen of a carboxylate, or (switchable) of a phosphonate, phosphodiester,
/// sulfate or sulfonate: the charge is shared by the centre's terminal
/// oxygens.
bool isCo2Oxygen(int n) {
  if (!isTerminalOxygen(n)) return false;
  const int centre = at(n).nbr[0];
  const CTAtom& c = at(centre);
  int count = 0;
  int charge = 0;
  for (int k = 0; k < kMaxNeighbours && c.nbr[k] != 0; ++k) {
    if (isTerminalOxygen(c.nbr[k])) {
      ++count;
      charge += at(c.nbr[k]).charge;
    }
  }
  switch (c.element) {
    case 6:
      return geometryType[centre] == kGeomTrigonal && count == 2 && charge == -1;
    case 15:
      return sybylPhosphorusSulfurCo2 &&
             ((count == 3 && charge == -2) || (count == 2 && charge == -1));
    case 16:
      return sybylPhosphorusSulfurCo2 &&
             ((count == 4 && charge == -2) || (count == 3 && charge == -1));
    default:
      return false;
  }
}

/// Aromatic-atom test beyond the aromatic mark: the atom is trigonal, belongs
/// to a pi system and is not part of an antiaromatic system.
bool passesAromaticAtomTest(int n) {
  return geometryType[n] == kGeomTrigonal && piSystem != nullptr && piSystem[n] != 0 &&
         (at(n).atomFlags & kAtomAntiaromatic) == 0;
}

/// Marks (atomWord6 = 1) the atoms of rings that are aromatic throughout.
void markAromaticRings() {
  for (int n = 1; n <= currentCT->nAtoms; ++n) atomOf(currentCT, n).atomWord6 = 0;
  for (int r = 1; r <= nRings; ++r) {
    const int* m = ringMembers(r);
    const int size = ringSize(r);
    bool aromatic = true;
    for (int i = 0; i < size && aromatic; ++i) {
      aromatic = (at(m[i]).atomFlags & kAtomAromaticBit) != 0 && passesAromaticAtomTest(m[i]);
    }
    if (!aromatic) continue;
    for (int i = 0; i < size; ++i) atomOf(currentCT, m[i]).atomWord6 = 1;
  }
}

bool inAromaticRing(int n) {
  return at(n).atomWord6 == 1;
}

int carbonType(int n) {
  switch (geometryType[n]) {
    case kGeomTetrahedral:
      return kSybylC3;
    case kGeomLinear:
      return kSybylC1;
    case kGeomTrigonal:
      if (inAromaticRing(n)) return kSybylCar;
      if (at(n).charge == 1 || isAmidiniumCentre(n)) return kSybylCcat;
      return kSybylC2;
    default:
      return kSybylCany;
  }
}

int nitrogenType(int n) {
  const CTAtom& rec = at(n);
  switch (geometryType[n]) {
    case kGeomLinear:
      return kSybylN1;
    case kGeomTetrahedral:
      return rec.charge == 1 ? kSybylN4 : kSybylN3;
    case kGeomTrigonal:
      break;
    default:
      return kSybylNany;
  }
  if (inAromaticRing(n)) return kSybylNar;
  if (isAmideNitrogen(n)) return kSybylNam;
  if (rec.charge == 0 && connection_count(currentCT, n) == 3) return kSybylNpl3;
  if (rec.charge == 1) {
    for (int k = 0; k < kMaxNeighbours && rec.nbr[k] != 0; ++k) {
      if (isAmidiniumCentre(rec.nbr[k])) return kSybylNpl3;
    }
  }
  if (rec.charge == -1 && bond_order_sum(at(n)) + rec.nHydrogens == 2) return kSybylNpl3;
  return kSybylN2;
}

int oxygenType(int n) {
  if (isCo2Oxygen(n)) return kSybylOco2;
  const int g = geometryType[n];
  if (g == kGeomTrigonal && connection_count(currentCT, n) == 1 && at(n).charge == 0)
    return kSybylO2;
  if (g == kGeomTrigonal || g == kGeomTetrahedral) return kSybylO3;
  return kSybylOany;
}

int sulfurType(int n) {
  const int nb = neighbourCount(currentCT, n);
  switch (geometryType[n]) {
    case kGeomTrigonal:
      return connection_count(currentCT, n) == 1 && at(n).charge == 0 ? kSybylS2 : kSybylS3;
    case kGeomTetrahedral:
      if (nb == 3) return kSybylSo;
      if (nb == 4) return kSybylSo2;
      return kSybylS3;
    default:
      return kSybylSany;
  }
}

int atomCode(int n) {
  switch (at(n).element) {
    case 0:
      return kSybylDu;
    case 1:
      return kSybylH;
    case 6:
      return carbonType(n);
    case 7:
      return nitrogenType(n);
    case 8:
      return oxygenType(n);
    case 9:
      return kSybylF;
    case 14:
      return kSybylSi;
    case 15:
      return kSybylP3;
    case 16:
      return sulfurType(n);
    case 17:
      return kSybylCl;
    case 35:
      return kSybylBr;
    case 53:
      return kSybylI;
    case 105:
      return kSybylLP;
    default:
      if (geometryType[n] == kGeomTrigonal) return kSybylAny2;
      if (geometryType[n] == kGeomTetrahedral) return kSybylAny3;
      return kSybylAny;
  }
}

int bondCode(int a, int b, int order, const int* atomTypes) {
  const int place = neighbourPlace(currentCT, a, b);
  if (place < 0) {
    message("ERROR sybylbt(): Atoms %d and %d are not bonded\n", a, b);
    return kSybylBondNone;
  }
  if (inAromaticRing(a) && inAromaticRing(b) && (at(a).bondFlags[place] & kBondAromaticBit)) {
    return kSybylBondAromatic;
  }
  if (atomTypes[a] == kSybylOco2 || atomTypes[b] == kSybylOco2) return kSybylBondAromatic;
  if (sybylAmidiniumAromatic && ((atomTypes[a] == kSybylNpl3 && atomTypes[b] == kSybylCcat) ||
                                 (atomTypes[a] == kSybylCcat && atomTypes[b] == kSybylNpl3))) {
    return kSybylBondAromatic;
  }
  if (order == 2) return kSybylBondDouble;
  if (order == 3) return kSybylBondTriple;
  // The amide bond joins the amide nitrogen to its acyl carbon; the S-N bond
  // of a sulfonamide stays single, as in the Tripos convention.
  if ((isAmideNitrogen(a) && isAcylCarbon(b)) || (isAmideNitrogen(b) && isAcylCarbon(a))) {
    return kSybylBondAmide;
  }
  return kSybylBondSingle;
}

}  // namespace

void sybylbt(int* atomTypes, int* bondTypes) {
  markAromaticRings();
  for (int n = 1; n <= currentCT->nAtoms; ++n) atomTypes[n] = atomCode(n);
  for (int i = 0; i < nBonds; ++i) {
    bondTypes[i] = bondCode(bondList[3 * i], bondList[3 * i + 1], bondList[3 * i + 2], atomTypes);
  }
}

void sybchkn(int* atomTypes) {
  if (coords3D == nullptr) return;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    const int old = atomTypes[n];
    if (old != kSybylN3 && old != kSybylNpl3) continue;
    if (neighbourCount(currentCT, n) != 3) continue;
    const CTAtom& rec = at(n);
    const double* p = coords3D + 3 * (n - 1);
    const double* q[3];
    for (int k = 0; k < 3; ++k) q[k] = coords3D + 3 * (rec.nbr[k] - 1);
    double u[3], v[3], w[3], normal[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = q[1][i] - q[0][i];
      v[i] = q[2][i] - q[0][i];
      w[i] = p[i] - q[0][i];
    }
    normal[0] = u[1] * v[2] - u[2] * v[1];
    normal[1] = u[2] * v[0] - u[0] * v[2];
    normal[2] = u[0] * v[1] - u[1] * v[0];
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // Collinear neighbours span no plane: the nitrogen counts as in it.
    const double distance =
        length > 0.0 ? std::fabs(normal[0] * w[0] + normal[1] * w[1] + normal[2] * w[2]) / length
                     : 0.0;
    const int revised = distance <= 0.25 ? kSybylNpl3 : kSybylN3;
    if (revised == old) continue;
    message("WARNING sybchkn(): Setting atom %d from %s to %s based on 3D\n", n, sybylName(old),
            sybylName(revised));
    atomTypes[n] = revised;
  }
}

void cpgeom() {
  const int given = currentCT->hybridisationGiven;
  for (int n = 1; n <= currentCT->nAtoms; ++n) {
    const CTAtom& rec = at(n);
    if (given == 2) {
      if (rec.atomType != 0) geometryType[n] = rec.atomType;
      continue;
    }
    if (given != 1) continue;
    if (rec.atomType == kSybylDu && rec.element <= 104) continue;
    const SybylType* row = sybylTypeOfCode(rec.atomType);
    if (row == nullptr || row->geometry == 0) continue;
    if (row->geometry < neighbourCount(currentCT, n)) continue;
    if (row->geometry != geometryType[n] && prepMessages) {
      message("WARNING cpgeom(): setting SYBYL type %s to atom %d\n", row->identifier, n);
    }
    geometryType[n] = row->geometry;
  }
}

}  // namespace Dravin::Implementation
