// Ring conformation templates for rings of 3 to 9 atoms: the compiled-in
// library (ring torsions, energy, hybridisation sum, name), the working table
// it is loaded into, and the symmetry-blind hash words of a torsion sequence.
#pragma once

#include "dravin/data/stdvalues.h"

#include <cstdint>

namespace Dravin::Implementation {

/// Smallest and largest ring size covered by the templates.
inline constexpr int kMinTemplateRing = 3;
inline constexpr int kMaxTemplateRing = 9;
/// Longest template name, not counting the terminator.
inline constexpr int kMaxTemplateName = 23;

/// One compiled-in template: 13 words. Torsions are whole degrees; only the
/// first `size` are used, torsion k belonging to the bond from ring atom k to
/// k + 1 and the last to the closing bond. `gamma` is the hybridisation sum
/// the template is meant for (4 per sp3 and 3 per sp2 ring atom). A name that
/// begins with '*' marks a distorted variant kept for fused systems.
struct RingTemplateEntry {
  int size;          ///< ring size n, 3..9
  int torsion[9];    ///< ring torsions in degrees, first n used
  int energy;        ///< conformational energy on the library's integer scale
  int gamma;         ///< hybridisation sum, 3n..4n
  const char* name;  ///< at most 23 characters; null ends the library
};

/// The compiled-in library, ended by an entry with a null name.
extern const RingTemplateEntry kRingTemplateLibrary[];

/// One template of the working table: the entry with its name copied in and
/// three words the ring code fills: the two hash words and a link.
struct RingTemplate {
  int size;                         ///< ring size n
  int torsion[9];                   ///< ring torsions in degrees
  int energy;                       ///< energy as compiled in
  int gamma;                        ///< hybridisation sum
  char name[kMaxTemplateName + 1];  ///< copied name, always terminated
  std::uint32_t hashPlus;           ///< `hash+`: hash of the torsion sequence
  std::uint32_t hashMinus;          ///< `hash-`: hash of its mirror image
  RingTemplate* link;               ///< free for chaining templates; null after loading
};

// The working table ringTemplates/nRingTemplates is part of the module state
// in data/stdvalues.h.

/// Copies the compiled-in library into the working table ringTemplates
/// (replacing an earlier one), writes "Ring templates, version 3.0 March, 2001 " to the
/// message sink and computes both hash words of every template. Names longer
/// than 23 characters are cut to 23. Returns the number of templates loaded.
[[nodiscard]] int loadRingTemplates();

/// Hash of a ring torsion sequence of `n` angles (degrees), 3 <= n <= 9. The
/// angles are reduced to sign classes (rounded to tens of degrees), mixed
/// around the ring in n rounds in which each position is re-encoded and XORed
/// with its two ring neighbours, and folded from the seed n * 6 ^ 0x2E96DEEB
/// in an order-free way. The value is the same for every rotation and for the
/// reversal of the sequence. With `mirror` set the hash is that of the mirror
/// image (all torsions negated). Returns 0 for n outside 3..9.
std::uint32_t ringTorsionHash(const int* torsion, int n, bool mirror);

/// Sign class of one torsion (degrees, any value; wrapped into -180..180 and
/// rounded to tens of degrees): 0 near-eclipsed (|t| <= 10), +-1 skew
/// (20..40), +-2 gauche (50..90), +-3 anticlinal (100..140), 4 antiperiplanar
/// (150..180, both signs alike).
int torsionSignClass(int torsion_deg);

}  // namespace Dravin::Implementation
