// The internal-coordinate tables as the 3D builders read and write them: the
// bond length of an atom pair, the bond angle of an atom triple, linearity
// tests and the walk across linear chain segments to a torsion reference.
//
// Field roles. Bond lengths: `length` is the standard value, `workLength`
// the target the chain builder places (cartoint overwrites it). Angles:
// `angle` is the target the chain builder places (optang makes a centre's
// angles consistent in it, cartoint overwrites it), `workAngle` the value
// the table was built with, `standardAngle` the consistent standard value.
#pragma once

#include "dravin/prep/prepstate.h"

namespace Dravin::Implementation {

/// The bond-length row of bond a-b (either order), null when not bonded.
BondLengthEntry* bondLengthEntry(int a, int b);
/// The angle row of a-centre-c (either end order), null when absent.
AngleEntry* angleEntry(int a, int centre, int c);

/// Target bond length a-b (workLength), 1.5 Angstrom when absent.
double targetBondLength(int a, int b);
/// Target angle a-centre-c (radians), 115 degrees when absent.
double targetAngle(int a, int centre, int c);

/// collinear: the angle a-centre-b lies within 1 degree of 180 in both the
/// target and the built-with entry of the angle table; false when absent.
bool collinear(int a, int b, int centre);

/// lintrip: for the triple (i, k, l) whose angle i-k-l may be linear, walks
/// along the linear segment until l is a usable torsion reference beyond it.
/// On return (i, k, l) is the shifted triple; l = 0 when the walk ends at a
/// dead end or closes on itself ("WARNING lintrip(): The snake bites himself
/// into the tail at atom %d").
void lintrip(int& i, int& k, int& l);

}  // namespace Dravin::Implementation
