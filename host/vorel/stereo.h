// Stereo descriptors of the framework: tetrahedral centres (A_G_TETRAHEDRAL
// on the atom) and double bonds (B_G_EZ on the bond), each stored as a group
// property whose atom order carries the configuration.
//
// Tetrahedral group: the centre's ligands such that, seen from the first, the
// others run anticlockwise. A centre with three neighbours has a group of
// three: the fourth ligand (implicit hydrogen or lone pair) is understood to
// come last.
//
// Double-bond group: four places, two per end, places 0 and 1 at the first
// atom of the bond and places 2 and 3 at the second; places 0 and 2 lie on
// the same side (cis), so do places 1 and 3. An end with one substituent
// leaves its second place empty.
//
// Parity: the configuration relative to ascending atom index. For a centre,
// anticlockwise (1) means the ligands in ascending index run anticlockwise
// seen from the lowest; clockwise (2) the other sense. For a double bond, cis
// (1) means the lowest-index substituents of both ends are cis; trans (2)
// that they are trans.
#pragma once

#include <vector>

#include "galyxbase/exceptions.h"
#include "vorel/compound.h"
#include "vorel/export.h"
#include "vorel/property_key.h"

namespace Vorel {
namespace Stereo {

enum class Parity : int {
  unknown = 0,
  anticlockwise = 1,
  clockwise = 2,
  cis = 1,
  trans = 2,
};

/// Thrown by set() for an atom that cannot be a tetrahedral stereo centre.
class VOREL_API NotAStereoCenterException : public GalyxBase::OperationFailedException {
 public:
  using GalyxBase::OperationFailedException::OperationFailedException;
  ~NotAStereoCenterException() override;
};

/// Thrown by set() for a bond that cannot be a stereo double bond.
class VOREL_API NotAStereoBondException : public GalyxBase::OperationFailedException {
 public:
  using GalyxBase::OperationFailedException::OperationFailedException;
  ~NotAStereoBondException() override;
};

/// Key of the tetrahedral descriptor ("A_G_TETRAHEDRAL").
VOREL_API const PropertyKey& A_G_TETRAHEDRAL();
/// Key of the double-bond descriptor ("B_G_EZ").
VOREL_API const PropertyKey& B_G_EZ();

/// An atom can be a centre when it has three or four neighbours of which at
/// most one is a hydrogen (none with three neighbours, where the implicit
/// fourth ligand may be a hydrogen).
VOREL_API bool isStereoCenterCandidate(const Atom& atom);
/// A bond can be a stereo double bond when its order is 2 and each end has one
/// or two further neighbours, not two hydrogens.
VOREL_API bool isStereoBondCandidate(const SigmaSys& bond);

/// Stores the descriptor of `atom`; Parity::unknown removes it. Throws
/// NotAStereoCenterException (text: "<ident> is not a stereo center") when the
/// atom is no candidate.
VOREL_API void set(Atom& atom, Parity parity);
/// Stores the descriptor of `bond`; Parity::unknown removes it. Throws
/// NotAStereoBondException ("<ident> is not a stereo bond") when the bond is no
/// candidate.
VOREL_API void set(SigmaSys& bond, Parity parity);
/// The parity that the stored descriptor gives (unknown when there is none).
/// GalyxBase::WrongTypeException when the property is no GroupContainer,
/// GalyxBase::OperationFailedException for a group of the wrong size.
VOREL_API Parity get(const Atom& atom);
VOREL_API Parity get(const SigmaSys& bond);

/// Sorts `values` ascending by exchanging neighbours and returns the number of
/// exchanges made; its lowest bit is the parity of the permutation.
VOREL_API unsigned bubblesort(std::vector<int>& values);

}  // namespace Stereo
}  // namespace Vorel
