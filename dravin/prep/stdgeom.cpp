// Standard bond lengths and bond angles of currentCT from the standard value
// tables, with the Hückel bond-order relation for conjugated bonds and the
// bond-valence estimate (O'Keeffe & Brese, J. Am. Chem. Soc. 113 (1991) 3226:
// radii with an electronegativity correction, length r - 0.37 ln n) for bonds
// the tables do not name.
#include "dravin/prep/stdgeom.h"

#include <cmath>

#include "dravin/ct/ct.h"
#include "dravin/ct/queries.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/misc/vec3.h"
#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {

namespace {

// Radians per degree. Table angles and the fixed ring angles are in degrees and are multiplied by
// it.
constexpr double kDegree = kRadPerDeg;
// Atomic number of nickel, whose bond-valence length is stretched by a factor of 1.2.
constexpr int kNickel = 28;
// Atomic numbers 1 to this bound count as chemical elements; only such pairs get the 2.0 Angstrom
// error message.
constexpr int kLastChemicalElement = 104;
constexpr double kDefaultBondLength = 2.0;

// Hückel bond classes.
constexpr int kClassSingle = 10;
constexpr int kClassDelocalised = 15;
constexpr int kClassDouble = 20;

// Geometry type of a linear (sp) atom.
constexpr int kLinear = 2;

bool isChemicalElement(int element) {
  return element >= 1 && element <= kLastChemicalElement;
}

// Bond valence n of the formula. The Hückel class stands in for single and
// double bonds. A delocalised bond type counts as order 1.5 and a bond type
// below 1 as a single bond: ln(4) would shorten an aromatic bond by half an
// Angstrom, and ln(0) has no value.
double bondValenceOf(int bond_type, int bond_class) {
  // Only bond types below 3 consult the Hückel class. With class 0 or another value they fall
  // through, so type 1 gives 1 and type 2 gives 2, while type 3 returns 3 below.
  if (bond_type < 3) {
    if (bond_class == kClassDelocalised) return 1.5;
    if (bond_class == kClassSingle) return 1.0;
    if (bond_class == kClassDouble) return 2.0;
  }
  // A delocalised type gives n = 1.5, which shortens the length by 0.37 ln 1.5, about 0.15
  // Angstrom.
  if (bond_type == 4) return 1.5;
  if (bond_type < 1) return 1.0;
  return bond_type;
}

// Step 1 of bondlen: the bond-order relation of C-C, C-N and C-O bonds.
// Returns 0 when the pair has no relation.
double hmoBondLength(int element_a, int element_b, double p, int* bond_class) {
  // The lower atomic number's symbol comes first, so a-b and b-a look up the same relation.
  const int low = element_a <= element_b ? element_a : element_b;
  const int high = element_a <= element_b ? element_b : element_a;
  const std::string key = std::string(elementSymbol(low)) + "-" + elementSymbol(high);
  HmoBondLength relation;
  // With no relation for the pair the result is 0, which bondlen takes as a cue to try the table.
  if (lookupHmoBondLength(key.c_str(), &relation) == 0) return 0.0;
  double slope;
  int new_class;
  // The order p picks the slope and the new class: below lower gives single (10), at or above
  // upper gives double (20), and in between gives delocalised (15).
  if (p < relation.lower) {
    slope = relation.slopeLow;
    new_class = kClassSingle;
  } else if (p >= relation.upper) {
    slope = relation.slopeHigh;
    new_class = kClassDouble;
  } else {
    slope = relation.slopeMiddle;
    new_class = kClassDelocalised;
  }
  // The class is rewritten only when a relation exists, and bondlen then returns this length
  // directly.
  if (bond_class != nullptr) *bond_class = new_class;
  const double single = relation.singleLength;
  const double dbl = relation.doubleLength;
  // The result moves from the single length s as p tends to 0 toward the double length d at p = 1.
  // At p = 1 the divisor is 1, giving d; at p = 0.5 with slope 1 the divisor is 2, giving the
  // midpoint. p must not be 0, and bondlen calls this only with p != 0.
  return single - (single - dbl) / (((1.0 - p) * slope) / p + 1.0);
}

}  // namespace

std::string atomTypeText(int element, int geometry_type) {
  // Indexed by geometry type. Entries 0 and 1 are empty, and the range check below keeps other
  // values from indexing past entry 8.
  static constexpr const char* kSuffix[] = {"",     "",      "SP",  "SP2", "SP3",
                                            "DSP3", "D2SP3", "S-4", "SP-5"};
  std::string text = elementSymbol(element);
  if (geometry_type >= 2 && geometry_type <= 8) text += kSuffix[geometry_type];
  return text;
}

// Type 4 yields ".", so delocalised bonds get keys of their own, for example CSP2.CSP2.
const char* bondSymbol(int bond_type) {
  switch (bond_type) {
    case 1:
      return "-";
    case 2:
      return "=";
    case 3:
      return "#";
    case 4:
      return ".";
    default:
      return " ";
  }
}

int classBondType(int bond_type, int bond_class, int geometry_a, int geometry_b) {
  // Triple and higher types, and any bond at a linear atom, keep their CT type. For example, type
  // 2 with class 15 between two SP2 atoms becomes 4.
  if (bond_type >= 3 || geometry_a == kLinear || geometry_b == kLinear) return bond_type;
  switch (bond_class) {
    case kClassDelocalised:
      return 4;
    case kClassSingle:
      return 1;
    case kClassDouble:
      return 2;
    default:
      return bond_type;
  }
}

std::string bondLengthKey(int element_a, int geometry_a, int element_b, int geometry_b,
                          int bond_type) {
  // The smaller atomic number comes first; on a tie the larger geometry type does. C sp3 (4) with
  // C sp2 (3) therefore gives CSP3-CSP2 in either argument order.
  const bool a_first =
      element_a < element_b || (element_a == element_b && geometry_a >= geometry_b);
  const std::string first =
      a_first ? atomTypeText(element_a, geometry_a) : atomTypeText(element_b, geometry_b);
  const std::string second =
      a_first ? atomTypeText(element_b, geometry_b) : atomTypeText(element_a, geometry_a);
  return first + bondSymbol(bond_type) + second;
}

std::string bondAngleTripleKey(const AngleEnd& a, int centre_element, int centre_geometry,
                               const AngleEnd& c) {
  // Using <= on the bond type lets a fully equal pair keep a first. Both ternaries below call
  // precedes with the same arguments, so their picks stay consistent.
  auto precedes = [](const AngleEnd& x, const AngleEnd& y) {
    if (x.element != y.element) return x.element < y.element;
    if (x.geometryType != y.geometryType) return x.geometryType < y.geometryType;
    return x.bondType <= y.bondType;
  };
  const AngleEnd& first = precedes(a, c) ? a : c;
  const AngleEnd& second = precedes(a, c) ? c : a;
  return atomTypeText(first.element, first.geometryType) + bondSymbol(first.bondType) +
         atomTypeText(centre_element, centre_geometry) + bondSymbol(second.bondType) +
         atomTypeText(second.element, second.geometryType);
}

std::string bondLengthKeyOf(int a, int b, int bond_type, int bond_class, const int* geometry_type) {
  // Applies the same class substitution that bondlen uses, so a listed key matches the one looked
  // up.
  const int ga = geometry_type[a];
  const int gb = geometry_type[b];
  return bondLengthKey(atomOf(currentCT, a).element, ga, atomOf(currentCT, b).element, gb,
                       classBondType(bond_type, bond_class, ga, gb));
}

double bondValenceLength(int element_a, int element_b, double bond_valence) {
  // Elements outside the constant tables give 0, which bondlen reads as having no formula length.
  if (element_a < 0 || element_a >= kElementTableSize || element_b < 0 ||
      element_b >= kElementTableSize) {
    return 0.0;
  }
  const double ra = bondValenceR[element_a];
  const double rb = bondValenceR[element_b];
  // A zero radius marks an element without constants.
  if (ra == 0.0 || rb == 0.0) return 0.0;
  const double ca = bondValenceC[element_a];
  const double cb = bondValenceC[element_b];
  const double root_difference = std::sqrt(ca) - std::sqrt(cb);
  // This is the electronegativity correction. For two equal elements the root difference is 0, so
  // r_ab = r_a + r_b.
  const double rab = ra + rb - ra * rb * root_difference * root_difference / (ca * ra + cb * rb);
  // For n = 1 the log term vanishes; n = 2 shortens the length by 0.37 ln 2, about 0.26 Angstrom.
  double length = rab - 0.37 * std::log(bond_valence);
  // The nickel factor is applied after the valence term, so it scales the whole length.
  if (element_a == kNickel || element_b == kNickel) length *= 1.2;
  return length;
}

double bondlen(int a, int b, int bond_type, int* bond_class, double hmo_order,
               const int* geometry_type) {
  const int ea = atomOf(currentCT, a).element;
  const int eb = atomOf(currentCT, b).element;
  const int ga = geometry_type[a];
  const int gb = geometry_type[b];

  // The Hückel relation is skipped at linear atoms and outside pi systems (order 0), which also
  // keeps hmoBondLength from dividing by p = 0.
  if (hmo_order != 0.0 && ga != kLinear && gb != kLinear) {
    const double length = hmoBondLength(ea, eb, hmo_order, bond_class);
    if (length != 0.0) return length;
  }

  // A null bond_class counts as class 0, which leaves the CT bond type unchanged in the key.
  const int bond_class_value = bond_class != nullptr ? *bond_class : 0;
  const std::string key =
      bondLengthKey(ea, ga, eb, gb, classBondType(bond_type, bond_class_value, ga, gb));
  const double tabulated = lookupKeyed(key.c_str(), bondLengthTable);
  // kNoStandardValue means the key is absent, and that is reported when warnings are on. A
  // tabulated 0 falls through to the formula with no message.
  if (tabulated != kNoStandardValue) {
    if (tabulated != 0.0) return tabulated;
  } else if (bondLengthWarnings != 0) {
    message("WARNING bondlen(): No standard length %d-%d: %s\n", a, b, key.c_str());
  }

  // For example, a type 2 bond with class 0 and no table entry reaches the formula with n = 2.
  const double formula = bondValenceLength(ea, eb, bondValenceOf(bond_type, bond_class_value));
  if (formula != 0.0) return formula;

  // The 2.0 default is reported only for atom numbers 1 to 104; other numbers get it silently.
  if (bondLengthErrors != 0 && isChemicalElement(ea) && isChemicalElement(eb)) {
    message("ERROR bondlen(): No bond length %d-%d, set 2.0 A\n", a, b);
  }
  return kDefaultBondLength;
}

void bondAngleKeys(int a, int b, int c, const int* geometry_type, std::string* triple,
                   std::string* single) {
  const int centre_element = atomOf(currentCT, b).element;
  const int centre_geometry = geometry_type[b];
  if (triple != nullptr) {
    // Each end's bond type is the order of its bond to the centre b, as the triple key expects.
    const AngleEnd end_a{atomOf(currentCT, a).element, geometry_type[a],
                         bond_order_between(currentCT, b, a)};
    const AngleEnd end_c{atomOf(currentCT, c).element, geometry_type[c],
                         bond_order_between(currentCT, b, c)};
    *triple = bondAngleTripleKey(end_a, centre_element, centre_geometry, end_c);
  }
  // The single key is the centre's atom type alone, for example OSP3.
  if (single != nullptr) *single = atomTypeText(centre_element, centre_geometry);
}

double bondAngle(int a, int b, int c, const int* geometry_type, int* fixed) {
  int fixed_flag = 0;
  double angle = 0.0;
  const CTAtom& centre = atomOf(currentCT, b);
  const int centre_geometry = geometry_type[b];

  // Every exit goes through finish, so *fixed is written on each path whenever fixed is not null.
  auto finish = [&](double value, int flag) {
    if (fixed != nullptr) *fixed = flag;
    return value;
  };

  // A hydrogen bridging two atoms is linear.
  if (centre.element == 1) return finish(kPi, 0);

  // Three- and four-membered rings fix the angle.
  if (are_bonded(currentCT, a, c)) return finish(60.0 * kDegree, 1);
  // If a neighbour d of a (other than b and c) is bonded to c, then a-b-c-d forms a four-membered
  // ring. The neighbour list ends at its first 0 or after kMaxNeighbours entries.
  const CTAtom& end_a = atomOf(currentCT, a);
  for (int k = 0; k < kMaxNeighbours && end_a.nbr[k] != 0; ++k) {
    const int d = end_a.nbr[k];
    if (d != b && d != c && are_bonded(currentCT, d, c)) return finish(90.0 * kDegree, 1);
  }

  // Five-membered rings and linear atoms in medium rings.
  if (centre_geometry < 5 && ringList != nullptr && nRings > 0) {
    // Rings are numbered from 1, and 0 means a, b and c share no ring. This test runs only for
    // centres below geometry type 5.
    const int ring = firstRingWith(a, b, c);
    if (ring > 0) {
      const int size = ringSize(ring);
      if (size == 5) return finish(108.0 * kDegree, 1);
      // A linear centre in a ring of 6 to 10 atoms gets a fixed 179 degrees. In larger rings it
      // goes on to the table and then to pi.
      if (centre_geometry == kLinear && size > 5 && size <= 10) {
        return finish(179.0 * kDegree, 1);
      }
    }
  }

  // Tabulated angles: the whole angle first, then the centre alone.
  std::string triple;
  std::string single;
  bondAngleKeys(a, b, c, geometry_type, &triple, &single);
  double tabulated = lookupKeyed(triple.c_str(), bondAngleTable);
  // The centre-only key is tried only when the triple key is missing; table values are in degrees.
  if (tabulated == kNoStandardValue) tabulated = lookupKeyed(single.c_str(), bondAngleTable);
  // Tabulated and polyhedral angles always leave *fixed at 0.
  if (tabulated != kNoStandardValue) return finish(tabulated * kDegree, 0);

  // Ideal polyhedra.
  const int* refs = centre.stereoRefs;
  switch (centre_geometry) {
    case 2:
      angle = kPi;
      break;
    case 4:
      // The ideal tetrahedral angle, about 109.47 degrees.
      angle = std::acos(-1.0 / 3.0);
      break;
    case 5: {
      // The first two reference atoms are the axial positions.
      const int axial =
          (a == refs[0] || a == refs[1] ? 1 : 0) + (c == refs[0] || c == refs[1] ? 1 : 0);
      // Counts how many of a and c are axial. Two give 180 degrees, one gives 90 (axial to
      // equatorial), and none gives 120 between two equatorial atoms.
      angle = axial == 2 ? 180.0 * kDegree : axial == 1 ? 90.0 * kDegree : 120.0 * kDegree;
      break;
    }
    case 6: {
      // Reference atoms pair up into the three axes of the octahedron.
      bool same_axis = false;
      // Axis k uses reference slots 2k and 2k+1. If a and c lie on one axis they are trans (180
      // degrees); any other pair is cis (90 degrees).
      for (int axis = 0; axis < 3; ++axis) {
        const int p = refs[2 * axis];
        const int q = refs[2 * axis + 1];
        if ((a == p && c == q) || (a == q && c == p)) same_axis = true;
      }
      angle = same_axis ? kPi : 90.0 * kDegree;
      break;
    }
    default:
      // Trigonal centres (3) and every other unlisted type get the 120 degree default.
      angle = 120.0 * kDegree;
      break;
  }
  return finish(angle, fixed_flag);
}

}  // namespace Dravin::Implementation
