// SMARTS parsing (recursive descent over the operator precedences) and tree
// matching by backtracking.
#include "vorel/smarts.h"

#include <algorithm>
#include <cctype>

#include "galyxbase/exceptions.h"
#include "vorel/chem_graph.h"
#include "vorel/element.h"

namespace Vorel {

namespace {

// Reads a run of decimal digits at pos, or returns fallback without moving when none is there.
// Digits stop being taken once the value reaches 1000, so the result stays below 10000; e.g.
// "12345" yields 1234 and leaves "5" for the caller.
int read_number(const std::string& text, std::size_t& pos, int fallback) {
  if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return fallback;
  int value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && value < 1000)
    value = value * 10 + (text[pos++] - '0');
  return value;
}

/// The atomic number of a symbol, or 0 when there is no such element.
int element_of(std::string_view symbol) {
  // An unknown symbol becomes 0 instead of an exception, so callers can try a two-letter symbol
  // and fall back to one letter.
  try {
    return Element::fromSymbol(symbol).atomicNumber();
  } catch (const GalyxBase::ExceptionBase&) {
    return 0;
  }
}

}  // namespace

SmartsPattern::SmartsPattern(std::string_view text) : text_(text) {
  // A failed parse leaves error_ set and drops the partial nodes and atoms; matchesAt then returns
  // false because atoms_ is empty.
  if (!parse()) {
    nodes_.clear();
    atoms_.clear();
  }
}

void SmartsPattern::fail(std::size_t pos, const std::string& what) {
  // Only the first error is kept, with a 1-based position: a failure at pos 0 reads "... at 1".
  if (!error_.empty()) return;
  error_ = what + " at " + std::to_string(pos + 1);
}

int SmartsPattern::addNode(Op op, int value, bool flag, std::vector<int> children) {
  nodes_.push_back(Node{op, value, flag, std::move(children)});
  // Node indices are positions in nodes_, and children are added before their parent.
  return static_cast<int>(nodes_.size() - 1);
}

bool SmartsPattern::parse() {
  std::size_t pos = 0;
  // Holds the atom each open '(' branches from; ')' returns to it.
  std::vector<int> branchStack;
  int previous = -1;
  unsigned bond = 0;  // 0: none given
  const std::string& t = text_;
  if (t.empty()) {
    error_ = "empty pattern";
    return false;
  }
  while (pos < t.size()) {
    const char c = t[pos];
    if (c == '(') {
      // A branch needs an atom to hang from and may not follow a pending bond, so "(C)" and
      // "C=(O)" fail while "C(=O)" passes.
      if (previous < 0 || bond != 0) {
        fail(pos, "unexpected '('");
        return false;
      }
      branchStack.push_back(previous);
      ++pos;
      continue;
    }
    if (c == ')') {
      if (branchStack.empty() || bond != 0) {
        fail(pos, "unexpected ')'");
        return false;
      }
      previous = branchStack.back();
      branchStack.pop_back();
      ++pos;
      continue;
    }
    // A bond symbol is held in bond until the next atom takes it; two bonds in a row fail.
    const std::string bonds = "-=#:~";
    if (bonds.find(c) != std::string::npos) {
      if (previous < 0 || bond != 0) {
        fail(pos, std::string("unexpected '") + c + "'");
        return false;
      }
      bond = c == '-'   ? kSingle
             : c == '=' ? kDouble
             : c == '#' ? kTriple
             : c == ':' ? kAromatic
                        : kAnyBond;
      ++pos;
      continue;
    }
    int query = -1;
    if (c == '[') {
      ++pos;
      query = parseLowAnd(pos);
      if (query < 0) return false;
      // After the bracket expression the parser must stand on ']'; e.g. "[C" fails here.
      if (pos >= t.size() || t[pos] != ']') {
        fail(pos, "missing ']'");
        return false;
      }
      ++pos;
    } else if (c == '*') {
      query = addNode(Op::trueNode);
      ++pos;
    } else if (c == 'a' || c == 'A') {
      query = addNode(c == 'a' ? Op::aromatic : Op::aliphatic);
      ++pos;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      // Organic subset: Cl and Br before C and B.
      static const char* const kOrganic[] = {"Cl", "Br", "B", "C", "N", "O", "P", "S",
                                             "F",  "I",  "b", "c", "n", "o", "p", "s"};
      // Symbols are checked in list order, so "Cl" is tried before "C". Lower-case symbols give
      // aromatic elements, e.g. "c" becomes carbon with the aromatic flag. Any other letter,
      // including 'H' outside brackets, fails below.
      for (const char* symbol : kOrganic) {
        const std::string s(symbol);
        if (t.compare(pos, s.size(), s) == 0) {
          const bool aromatic = std::islower(static_cast<unsigned char>(s[0])) != 0;
          std::string upper = s;
          upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
          query = addNode(Op::element, element_of(upper), aromatic);
          pos += s.size();
          break;
        }
      }
      if (query < 0) {
        fail(pos, std::string("unknown atom '") + c + "'");
        return false;
      }
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '%') {
      // Only tree-shaped patterns are built, so digits and '%' are refused.
      fail(pos, "ring closures are not supported");
      return false;
    } else {
      fail(pos, std::string("unexpected '") + c + "'");
      return false;
    }
    PatternAtom atom;
    atom.query = query;
    // parent is an earlier atom index, or -1 for the first atom; extend relies on this when it
    // looks up assigned[parent].
    atom.parent = previous;
    // Without an explicit bond, the atom keeps PatternAtom's default bond mask.
    if (bond != 0) atom.bond = bond;
    atoms_.push_back(atom);
    previous = static_cast<int>(atoms_.size() - 1);
    bond = 0;
  }
  // Text that ends inside a branch, as in "C(C", or on a bond, as in "C=", is rejected.
  if (!branchStack.empty()) {
    fail(pos, "missing ')'");
    return false;
  }
  if (bond != 0) {
    fail(pos, "bond without atom");
    return false;
  }
  return true;
}

// Lowest precedence: ';' joins the ',' alternatives, so "C,N;X3" parses as (C or N) and X3. A
// single part is returned without a wrapping node.
int SmartsPattern::parseLowAnd(std::size_t& pos) {
  int node = parseOr(pos);
  if (node < 0) return -1;
  std::vector<int> parts{node};
  while (pos < text_.size() && text_[pos] == ';') {
    ++pos;
    const int next = parseOr(pos);
    if (next < 0) return -1;
    parts.push_back(next);
  }
  return parts.size() == 1 ? node : addNode(Op::andNode, 0, false, std::move(parts));
}

int SmartsPattern::parseOr(std::size_t& pos) {
  int node = parseHighAnd(pos);
  if (node < 0) return -1;
  std::vector<int> parts{node};
  while (pos < text_.size() && text_[pos] == ',') {
    ++pos;
    const int next = parseHighAnd(pos);
    if (next < 0) return -1;
    parts.push_back(next);
  }
  return parts.size() == 1 ? node : addNode(Op::orNode, 0, false, std::move(parts));
}

int SmartsPattern::parseHighAnd(std::size_t& pos) {
  int node = parseUnary(pos);
  if (node < 0) return -1;
  std::vector<int> parts{node};
  // Anything other than ',', ';' or ']' continues the conjunction, with or without '&', so "CX3"
  // and "C&X3" give the same tree.
  while (pos < text_.size() && text_[pos] != ',' && text_[pos] != ';' && text_[pos] != ']') {
    if (text_[pos] == '&') ++pos;
    const int next = parseUnary(pos);
    if (next < 0) return -1;
    parts.push_back(next);
  }
  return parts.size() == 1 ? node : addNode(Op::andNode, 0, false, std::move(parts));
}

int SmartsPattern::parseUnary(std::size_t& pos) {
  // Negations are counted, not recursed into, so that no text can exhaust the stack.
  std::size_t negations = 0;
  while (pos < text_.size() && text_[pos] == '!') {
    ++negations;
    ++pos;
  }
  const int inner = parsePrimitive(pos);
  // An even count cancels out, so "!!C" is plain C and "!!!C" gets one not node.
  if (inner < 0 || negations % 2 == 0) return inner;
  return addNode(Op::notNode, 0, false, {inner});
}

int SmartsPattern::parsePrimitive(std::size_t& pos) {
  const std::string& t = text_;
  if (pos >= t.size()) {
    fail(pos, "unexpected end");
    return -1;
  }
  const char c = t[pos];
  // A two-letter element symbol wins over the one-letter primitives (Hg, Rb).
  if (std::isupper(static_cast<unsigned char>(c)) && pos + 1 < t.size() &&
      std::islower(static_cast<unsigned char>(t[pos + 1]))) {
    // Traced: "Hg" gives mercury. "Hc" names no element, so H is read below as hydrogen count 1
    // and 'c' is left for the next primitive.
    const int z = element_of(std::string{c, t[pos + 1]});
    if (z > 0) {
      pos += 2;
      return addNode(Op::element, z, false);
    }
  }
  switch (c) {
    case '*':
      ++pos;
      return addNode(Op::trueNode);
    case '#': {
      ++pos;
      // '#' needs digits: "#6" gives atomic number 6, and a bare "#" fails.
      const int z = read_number(t, pos, -1);
      if (z < 0) {
        fail(pos, "atomic number expected");
        return -1;
      }
      return addNode(Op::atomicNumber, z);
    }
    case 'a':
      ++pos;
      return addNode(Op::aromatic);
    case 'A':
      ++pos;
      return addNode(Op::aliphatic);
    case 'H':
      ++pos;
      // H, X and D default to 1 when no digits follow.
      return addNode(Op::hydrogens, read_number(t, pos, 1));
    case 'X':
      ++pos;
      return addNode(Op::connections, read_number(t, pos, 1));
    case 'D':
      ++pos;
      return addNode(Op::degree, read_number(t, pos, 1));
    case 'R': {
      ++pos;
      const int n = read_number(t, pos, -1);
      // R0: in no ring; R or Rn (n > 0): in some ring.
      const int node = addNode(Op::inRing);
      // R1 and R6 give the same node, because the count only matters when it is 0.
      return n == 0 ? addNode(Op::notNode, 0, false, {node}) : node;
    }
    case '+':
    case '-': {
      const int sign = c == '+' ? 1 : -1;
      ++pos;
      // "+2" gives +2, "++" counts the repeated signs to +2, and a lone "-" gives -1.
      int count = read_number(t, pos, -1);
      if (count < 0) {
        count = 1;
        while (pos < t.size() && t[pos] == c) {
          ++count;
          ++pos;
        }
      }
      return addNode(Op::charge, sign * count);
    }
    default:
      break;
  }
  if (std::isalpha(static_cast<unsigned char>(c))) {
    const bool aromatic = std::islower(static_cast<unsigned char>(c)) != 0;
    std::string symbol(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    // A two-letter symbol when the next letter makes one (Cl, Br, Se).
    if (pos + 1 < t.size() && std::islower(static_cast<unsigned char>(t[pos + 1]))) {
      // Reached mainly for a lower-case first letter, since an upper-case pair was tried above;
      // e.g. "se" gives aromatic selenium.
      const std::string two = symbol + t[pos + 1];
      if (element_of(two) > 0) {
        pos += 2;
        return addNode(Op::element, element_of(two), aromatic);
      }
    }
    const int z = element_of(symbol);
    if (z > 0) {
      ++pos;
      return addNode(Op::element, z, aromatic);
    }
  }
  fail(pos, std::string("unexpected '") + c + "'");
  return -1;
}

bool SmartsPattern::atomMatches(int node, const ChemGraph& graph, int atom) const {
  const Node& n = nodes_[static_cast<std::size_t>(node)];
  const ChemGraph::AtomData& a = graph.atom(static_cast<std::size_t>(atom));
  switch (n.op) {
    case Op::trueNode:
      return true;
    case Op::notNode:
      return !atomMatches(n.children[0], graph, atom);
    case Op::andNode:
      return std::all_of(n.children.begin(), n.children.end(),
                         [&](int child) { return atomMatches(child, graph, atom); });
    case Op::orNode:
      return std::any_of(n.children.begin(), n.children.end(),
                         [&](int child) { return atomMatches(child, graph, atom); });
    case Op::atomicNumber:
      return a.z == n.value;
    case Op::element:
      // element also requires the aromatic flag to agree, so C matches only aliphatic carbon and c
      // only aromatic carbon; atomicNumber ignores aromaticity.
      return a.z == n.value && a.aromatic == n.flag;
    case Op::aromatic:
      return a.aromatic;
    case Op::aliphatic:
      return !a.aromatic;
    case Op::hydrogens:
      return a.hydrogens == n.value;
    case Op::connections:
    case Op::degree:
      return graph.degree(static_cast<std::size_t>(atom)) == n.value;
    case Op::charge:
      return a.charge == n.value;
    case Op::inRing:
      return a.inRing;
  }
  return false;
}

bool SmartsPattern::extend(const ChemGraph& graph, std::vector<int>& assigned) const {
  const std::size_t k = assigned.size();
  // Pattern atoms are matched in text order; assigned[i] is the graph atom for pattern atom i.
  if (k == atoms_.size()) return true;
  const PatternAtom& p = atoms_[k];
  const int from = assigned[static_cast<std::size_t>(p.parent)];
  for (int e : graph.atom(static_cast<std::size_t>(from)).bonds) {
    const ChemGraph::BondData& b = graph.bond(static_cast<std::size_t>(e));
    // Each graph bond maps to one kind bit, which is tested against the pattern atom's mask. An
    // aromatic bond counts as aromatic whatever its order, and any order above 3 counts as
    // quadruple.
    const unsigned kind = b.aromatic     ? kAromatic
                          : b.order == 1 ? kSingle
                          : b.order == 2 ? kDouble
                          : b.order == 3 ? kTriple
                                         : kQuadruple;
    if ((kind & p.bond) == 0) continue;
    const int to = b.other(from);
    // A graph atom may stand for at most one pattern atom.
    if (std::find(assigned.begin(), assigned.end(), to) != assigned.end()) continue;
    if (!atomMatches(p.query, graph, to)) continue;
    assigned.push_back(to);
    // The search is depth-first: on failure the atom is removed and the next bond is tried, so the
    // first complete assignment found is the one returned.
    if (extend(graph, assigned)) return true;
    assigned.pop_back();
  }
  return false;
}

bool SmartsPattern::matchesAt(const ChemGraph& graph, int atom) const {
  // An invalid pattern, an empty one or an out-of-range atom index matches nothing.
  if (!valid() || atoms_.empty() || atom < 0 || static_cast<std::size_t>(atom) >= graph.nAtoms())
    return false;
  if (!atomMatches(atoms_[0].query, graph, atom)) return false;
  std::vector<int> assigned{atom};
  assigned.reserve(atoms_.size());
  return extend(graph, assigned);
}

std::vector<int> SmartsPattern::matchingAtoms(const ChemGraph& graph) const {
  std::vector<int> out;
  // Reports, in ascending order, every graph atom that can be the first pattern atom of a complete
  // match.
  for (std::size_t i = 0; i < graph.nAtoms(); ++i) {
    if (matchesAt(graph, static_cast<int>(i))) out.push_back(static_cast<int>(i));
  }
  return out;
}

}  // namespace Vorel
