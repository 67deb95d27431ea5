// SVG depiction writer: draws a connection table from its 2D coordinates with
// multiple-bond lines (ring double bonds inside their ring), heteroatom labels
// with implicit hydrogens and charges, scaled to fit the picture.
#pragma once

#include <string>
#include <vector>

#include "dravin/ct/ct.h"

namespace Dravin::Cli {

/// A drawn stereo mark on a bond, in CT atom numbers.
struct SvgBondMark {
  int a = 0;  ///< the narrow end (the stereo centre) of a wedge
  int b = 0;
  /// As in molfiles: 1 wedge (solid), 6 hashed, 4 wavy (either) on single
  /// bonds; 3 crossed (either cis or trans) on double bonds.
  int stereo = 0;
};

/// Picture settings. Sizes are in SVG user units (pixels).
struct SvgOptions {
  double width = 400.0;   ///< picture width
  double height = 300.0;  ///< picture height
  double margin = 16.0;   ///< free border around the drawing
  /// Largest drawn bond: small molecules are not blown up beyond it.
  double maxBondLength = 40.0;
  /// Text of the picture's <title> element; none when empty.
  std::string title;
  /// Writes each atom's 1-based number beside it (for debugging layouts).
  bool atomNumbers = false;
  /// Writes the title as a legend line under the drawing.
  bool legend = true;
  /// Number of each CT atom (index atom - 1) in the record drawn, used for the
  /// atom numbers and the data-atoms attributes; CT numbers when empty.
  std::vector<int> recordNumber;
  /// Wedge, hash, wavy and crossed bonds to draw.
  std::vector<SvgBondMark> bondMarks;
};

/// Returns a complete SVG document of `ct` drawn at `xy` (x, y per atom in CT
/// order, y pointing up; any unit). Carbon atoms are unlabelled unless they
/// are charged, isotopically marked, radicals or without neighbours; other
/// atoms show their symbol with the implicit hydrogens (placed on the side
/// away from the bonds, "H2N" or "NH2") and the charge as a superscript.
/// Double bonds in a ring are drawn with the second line inside the ring,
/// other double bonds centred or towards their substituents; triple bonds as
/// three lines. Stereo marks of `options.bondMarks` are drawn as solid or
/// hashed wedges (narrow at the centre), wavy lines, or crossed double bonds.
/// A null `xy` or an empty CT gives an empty picture.
std::string writeSvg(const Implementation::_CT* ct, const double* xy,
                     const SvgOptions& options = SvgOptions{});

/// Writes the document to `path`; false when the file cannot be written.
bool writeSvgFile(const std::string& path, const Implementation::_CT* ct, const double* xy,
                  const SvgOptions& options = SvgOptions{});

}  // namespace Dravin::Cli
