// A small SMARTS matcher over the typing graph (vorel/chem_graph.h): atom
// primitives, logical operators, bond symbols and branches; no ring closures,
// no recursion, no stereo.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vorel/export.h"

namespace Vorel {

class ChemGraph;

/// A parsed SMARTS pattern whose atoms form a tree (branches, no ring
/// closures).
///
/// Atom primitives: element symbols in brackets ([Cl], [se]) and, outside
/// brackets, B C N O P S F Cl Br I b c n o p s; `#n` atomic number; `a`
/// aromatic, `A` aliphatic (hydrogen included), `*` any atom; `Hn` total
/// hydrogen count; `Xn` total connections; `Dn` bonded neighbours (both count
/// every hydrogen, since the typing graph carries them as atoms); `+`, `+n`,
/// `++`, `-`, `-n`, `+0`, `-0` formal charge; `R` in a ring, `R0` in none.
/// Operators by falling precedence: `!` not, `&` (or nothing) and, `,` or,
/// `;` and. Bonds: `-` single, `=` double, `#` triple, `:` aromatic, `~` any,
/// none single or aromatic. Bond orders are the graph's: a bond of an aromatic
/// ring is aromatic and no longer single or double.
class VOREL_API SmartsPattern {
 public:
  /// Parses `text`; a pattern that cannot be read is invalid (error() says why).
  explicit SmartsPattern(std::string_view text);

  bool valid() const { return error_.empty(); }
  /// Why the text could not be read: "unexpected 'x' at 5", ...; empty when valid.
  const std::string& error() const { return error_; }
  const std::string& text() const { return text_; }
  std::size_t nAtoms() const { return atoms_.size(); }

  /// True when the pattern matches `graph` with its first atom on `atom`
  /// (other pattern atoms on distinct graph atoms). False for an invalid pattern.
  bool matchesAt(const ChemGraph& graph, int atom) const;
  /// The graph atoms on which the first pattern atom can sit, ascending.
  std::vector<int> matchingAtoms(const ChemGraph& graph) const;

 private:
  enum class Op {
    trueNode,
    notNode,
    andNode,
    orNode,
    atomicNumber,
    element,
    aromatic,
    aliphatic,
    hydrogens,
    connections,
    degree,
    charge,
    inRing
  };
  struct Node {
    Op op = Op::trueNode;
    int value = 0;      ///< atomic number, count or charge
    bool flag = false;  ///< element: aromatic form
    std::vector<int> children;
  };
  enum BondKind : unsigned {
    kSingle = 1,
    kDouble = 2,
    kTriple = 4,
    kAromatic = 8,
    kQuadruple = 16,
    kAnyBond = 31
  };
  struct PatternAtom {
    int query = 0;  ///< root node of the atom's expression
    int parent = -1;
    unsigned bond = kSingle | kAromatic;  ///< bond kinds accepted towards the parent
  };

  bool parse();
  int parseBracket(std::size_t& pos);
  int parseLowAnd(std::size_t& pos);
  int parseOr(std::size_t& pos);
  int parseHighAnd(std::size_t& pos);
  int parseUnary(std::size_t& pos);
  int parsePrimitive(std::size_t& pos);
  int addNode(Op op, int value = 0, bool flag = false, std::vector<int> children = {});
  void fail(std::size_t pos, const std::string& what);
  bool atomMatches(int node, const ChemGraph& graph, int atom) const;
  bool extend(const ChemGraph& graph, std::vector<int>& assigned) const;

  std::string text_;
  std::string error_;
  std::vector<Node> nodes_;
  std::vector<PatternAtom> atoms_;
};

}  // namespace Vorel
