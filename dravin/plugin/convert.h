// Conversions between host compounds and the core's connection table (CT),
// the release of a CT with the core's per-molecule working state, and the
// SMILES conversion function that the library installs in the host.
#pragma once

#include <string>

#include "dravin/ct/ct.h"
#include "dravin/plugin/plugin.h"
#include "vorel/compound.h"

namespace Dravin {

/// convertCompound: a new CT for `compound`. Atoms are numbered fragment by
/// fragment (the host's fragment order, within a fragment the group's atom
/// order), so every fragment is a contiguous range; neighbour lists and bond
/// orders come from the host's bonds, free electrons from valence electrons
/// minus bond orders minus formal charge (not below 0; `charge` stays 0),
/// name and identifier from M_NAME and M_IDENT (78 characters kept),
/// tetrahedral parities and cis/trans bond bits from the host's stereo
/// descriptors (parities refer to the ligands in ascending CT number). With
/// `for3D` false the electron bookkeeping is completed once more for the 2D
/// layout. The caller owns the CT and releases it with cleanupCT.
///
/// On return currentCT is what it was before the call and coords2D and
/// coords3D are released (null). bondList, ringList and the preparation arrays
/// describe the new CT. Throws GalyxBase::InitializationFailedException
/// "Conversion of Compound to DRAVIN ds failed: More than 6 bonds encountered"
/// for an atom with 7 or more neighbours, GalyxBase::WrongTypeException when a
/// stereo descriptor is no GroupContainer, and passes on the host's
/// exceptions; on every exception the new CT and the lists built for it are
/// released and currentCT is restored.
DRAVIN_EXPORT Implementation::_CT* convertCompound(const Vorel::Compound& compound, bool for3D);

/// convertCT: a new host compound built from `ct` through the host's
/// ConnectionTable (atoms in CT order, each bond once), with A_FORMALCHARGE and
/// A_FREEEL on every atom and B_BOORD on every bond as the host's electron
/// bookkeeping (rectifyStructure) computed them, and the CT's tetrahedral
/// parities (-1 -> parity 1, any other non-zero value -> 2) and cis/trans
/// bits of double bonds (0x8000 -> parity 1, 0x10000 alone -> 2) set as host
/// stereo descriptors. Descriptors the host refuses are skipped with a
/// warning line on the host's trace stream. Reads `ct` without changing it;
/// the caller owns the compound. Passes on the host's exceptions.
DRAVIN_EXPORT Vorel::Compound* convertCT(Implementation::_CT* ct);

/// cleanupCT: releases `ct` (whether or not it is currentCT) together with
/// the rest of the core's per-molecule state (release_molecule_state): bondList
/// and ringList, both coordinate arrays, the preparation arrays and the 2D
/// layout's work arrays.
/// currentCT becomes null when `ct` was current, else keeps its value.
DRAVIN_EXPORT void cleanupCT(Implementation::_CT* ct);

/// convertSmiles: the host's SMILES conversion function. Leading blanks are
/// ignored; an empty text writes "Empty SMILES " to the host's trace stream
/// and yields an empty compound. Otherwise the text is parsed (hydrogens made
/// explicit when `explicitHydrogens` is set) and converted with convertCT.
/// The parser's working state is released on every path and currentCT keeps
/// its value. Throws Vorel::ConverterException with smilesErrorMessage() when
/// the text cannot be read.
DRAVIN_EXPORT Vorel::Compound* convertSmiles(const std::string& smiles, bool explicitHydrogens);

/// The message of an unreadable SMILES text, from the parser's error report:
/// "SMILES not readable(exact reason unknown)." without a reason, otherwise
/// "SMILES not readable: <reason>\nin \"<text>\" (col <column>)." with the
/// column part only for a known (non-negative) column.
std::string smilesErrorMessage();

}  // namespace Dravin
