// The biphenyl rule: biaryl bonds built (nearly) coplanar are twisted to 40
// degrees when ortho atoms facing each other across the bond both carry a
// substituent or hydrogen, as crystal structures of biaryls show.
#pragma once

namespace Dravin::Implementation {

/// biphenyl: for every open single bond (bond class below 11) between two
/// trigonal ring atoms whose other two neighbours each are trigonal too, turns
/// the side of the larger atom about the bond so that the torsion between
/// facing ortho atoms becomes 40 degrees when it is below 40 and one facing
/// pair has more than two connections on both atoms. Changes coords3D of
/// currentCT; needs the preparation arrays. Writes each rotation (degrees)
/// with the torsion-statistics trace.
void biphenyl();

}  // namespace Dravin::Implementation
