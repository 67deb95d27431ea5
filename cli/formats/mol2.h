// Tripos MOL2 writing with the SYBYL atom and bond types of the core's typing.
#pragma once

#include <string>

#include "cli/formats/molecule.h"

namespace Dravin::Cli {

/// One MOL2 molecule (@<TRIPOS>MOLECULE, ATOM, BOND sections) of `mol` with
/// SYBYL types from the core: the record is checked and prepared by the core
/// and typed by sybylbt (amine nitrogens revised from 3D coordinates when the
/// record is 3D). Hydrogens the record leaves implicit are written as atoms
/// at their parent's place. Formal charges go into the charge column. False with
/// `error` when the core refuses the molecule.
bool writeMol2(const Molecule& mol, std::string& out, std::string& error);

}  // namespace Dravin::Cli
