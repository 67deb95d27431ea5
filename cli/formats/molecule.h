// The front end's own molecule record: what the file formats read and write
// (atoms with coordinates, charges, isotopes and radicals, bonds with their
// drawn stereo marks, the name and the SD data fields), independent of the
// core's connection table and of the host's compounds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dravin/plugin/inspect.h"

namespace Dravin::Cli {

/// One atom. Coordinates are in Angstrom (or drawing units for 2D records).
struct MolAtom {
  int element = 6;     ///< atomic number; 0 for a dummy or query atom
  std::string symbol;  ///< symbol as written when it is no element ("*", "R#"); else empty
  int charge = 0;      ///< formal charge
  int mass = 0;        ///< isotope mass number; 0 natural abundance
  int radical = 0;     ///< molfile code: 0 none, 1 singlet, 2 doublet, 3 triplet
  double x = 0.0, y = 0.0, z = 0.0;
  int parity = 0;  ///< molfile atom parity: 0 none, 1 clockwise, 2 anticlockwise, 3 either
  /// Configuration of a tetrahedral centre: the sign (-1, +1) of the volume
  /// det[l2 - l1, l3 - l1, l4 - l1] of its ligands taken in ascending atom
  /// number, an implicit hydrogen or lone pair counting as the last; so -1
  /// means the others run anticlockwise seen from the lowest. 0 none.
  int configuration = 0;
  /// Hydrogen count to attach when it differs from the valence rules; -1 when
  /// the valence rules decide.
  int hydrogens = -1;
  /// True for a hydrogen that the front end added (not part of the input).
  bool added = false;
};

/// Bond order codes as in molfiles.
inline constexpr int kBondAromaticCode = 4;

/// One bond between atoms a and b (1-based numbers of the record).
struct MolBond {
  int a = 0;
  int b = 0;
  int order = 1;  ///< 1, 2, 3, or 4 aromatic
  /// Drawn stereo mark at atom a (the narrow end): 0 none, 1 wedge (up),
  /// 6 hashed (down), 4 either; for double bonds 3 means either (cis or trans).
  int stereo = 0;
  /// Configuration of a double bond: 1 cis, 2 trans (the lowest-numbered
  /// neighbours of its two ends on the same or on opposite sides); 0 none.
  int cistrans = 0;
};

/// One molecule with its name and data fields.
struct Molecule {
  std::string name;
  std::string comment;  ///< third header line of a molfile
  std::vector<MolAtom> atoms;
  std::vector<MolBond> bonds;
  /// SD data fields in input order: field name, value (lines joined by '\n').
  std::vector<std::pair<std::string, std::string>> data;
  int dimension = 0;    ///< 2 or 3 when the coordinates mean something, else 0
  bool chiral = false;  ///< the molfile chiral flag
};

/// The symbol written for atom `atom` ("C", "Cl", the query symbol, "*").
std::string atomSymbol(const MolAtom& atom);

/// Most common isotope mass number of `element` (1..118); 0 outside.
int commonIsotopeMass(int element);

/// Number of hydrogens that the common valence rules attach to `atom` in
/// `mol` (atom number 1-based), counting aromatic bonds as 1.5: B 3; C 4;
/// N 3 (5); O 2; P 3 (5); S 2 (4, 6); F, Cl, Br, I 1; shifted by the charge
/// the way the isoelectronic element counts (N+ like C, O- like F, C- like N).
/// A radical has one hydrogen fewer per unpaired electron (doublet 1,
/// singlet or triplet 2). Atoms of other elements and atoms with a given
/// count get 0 (or the given count).
int implicitHydrogens(const Molecule& mol, int atom);

/// The plug-in's table input of `mol`: atoms with their symbols (for the
/// refusal of query atoms), charges, isotopes, radicals, coordinates and
/// implicitHydrogens counts; bonds with orders and stereo marks; the name and
/// the dimension.
InspectInput inspectInputOf(const Molecule& mol, bool add_hydrogens);

/// Appends the implicit hydrogens of every atom (implicitHydrogens) as
/// hydrogen atoms marked `added`, each bonded to its parent and placed at the
/// parent's coordinates; afterwards every atom's count is 0.
void addExplicitHydrogens(Molecule& mol);

/// Gives every hydrogen marked `added` of a 3D record a place on the
/// record's own coordinates, which stay as they are: the standard X-H length
/// from its parent, along the direction left free by the parent's given
/// neighbours for a tetrahedral, trigonal or linear parent (multiple bonds,
/// and a nitrogen of three ligands beside a multiple bond, make it trigonal
/// or linear). Where the choice is free (a rotor, a lone pair's place) the
/// hydrogens go where the given atoms crowd them least, which staggers them
/// and does not depend on the atom numbering. False, with nothing changed,
/// when an added hydrogen has no such place (more ligands than the parent's
/// geometry holds, or given neighbours on top of the parent).
bool placeAddedHydrogens(Molecule& mol);

/// Marks one bond of every atom with a `configuration` as a wedge (narrow
/// end at the centre: stereo 1 up or 6 hashed) so that the drawing at the
/// record's x, y shows that configuration; the bond is turned to start at the
/// centre. Prefers bonds to atoms outside rings and without a configuration
/// of their own. Every other wedge mark is removed first (marks drawn for
/// other coordinates mean nothing here).
void assignWedges(Molecule& mol);

/// Sets the smaller connected parts of a 2D drawing (counter-ions, solvent,
/// further molecules) in a row to the right of the largest one, vertically
/// centred on it, 1.5 median bond lengths apart, each part moved rigidly.
/// Records with one part, or without bonds, keep their coordinates.
void arrangeFragmentsBeside(Molecule& mol);

/// Folds every hydrogen that is in the record only to carry the configuration
/// of its stereo centre into that centre: a plain hydrogen (no charge,
/// isotope or radical) with one single bond to a centre with a
/// `configuration` whose bonds are all single; with `wedged_only` only those
/// wedged or hashed from their centre (a molfile's), whose mark is dropped.
/// Such hydrogens are marked `added`, so that they are laid out and left out
/// like the hydrogens the input left implicit. Returns the number folded.
int foldStereoHydrogens(Molecule& mol, bool wedged_only);

/// Removes the atoms marked `added` and their bonds; the other atoms keep
/// their order and their hydrogens are left to the valence rules again. A
/// centre that loses a hydrogen numbered before some of its other ligands
/// has its `configuration` converted (the hydrogen is the implicit, last
/// one now), so it describes the same arrangement.
void removeAddedHydrogens(Molecule& mol);

}  // namespace Dravin::Cli
