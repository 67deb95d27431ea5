// Conversions between the front end's molecule record and the generator
// core's connection table (CT), for the work the front end does with the core
// directly: inspecting records, SYBYL types for MOL2 and drawing pictures.
#pragma once

#include <string>
#include <vector>

#include "cli/formats/molecule.h"
#include "dravin/ct/ct.h"

namespace Dravin::Cli {

/// Installs `mol` as the core's current CT (releasing the previous one):
/// atoms in fragment order (connected parts in the order of their lowest
/// atom, atoms ascending within each), neighbours and bond orders, charges,
/// isotopes, radicals, implicit hydrogens by the common valence rules,
/// aromatic (type 4) bonds given a Kekulé structure, free electrons derived,
/// coordinates as coords2D or coords3D by the record's dimension, and wedge
/// marks on the narrow end of wedged bonds. With `add_hydrogens` every
/// implicit hydrogen becomes an atom behind the others. `ct_number`, when not
/// null, receives the CT number of each record atom (index = record atom - 1).
/// False with `error` for what the CT cannot hold (query atoms, more than 6
/// neighbours, an aromatic system without a Kekulé structure).
bool installMoleculeCT(const Molecule& mol, bool add_hydrogens, std::string& error,
                       std::vector<int>* ct_number = nullptr);

/// A molecule record of `ct` (atoms in CT order, each bond once with its
/// order, charges, isotopes, radicals, the implicit hydrogen counts, the name,
/// hydrogens the core made explicit marked `added`, tetrahedral parities as
/// `configuration`)
/// with coordinates from `xy` (2 per atom) or `xyz` (3 per atom) when given.
Molecule moleculeFromCT(const Implementation::_CT* ct, const double* xy, const double* xyz);

}  // namespace Dravin::Cli
