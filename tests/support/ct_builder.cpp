/*
 * CTBuilder only records atoms and bonds until install(), which releases the current CT, creates a
 * new one, copies the atoms, adds the bonds and optionally builds fragments. MessageCapture swaps
 * the core's message sink for a function that appends to the innermost live capture's text.
 */
#include "support/ct_builder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace dravin_test {

using namespace Dravin::Implementation;

CTBuilder::CTBuilder() = default;

// Releases whatever CT is current, whoever installed it, so currentCT is gone once the builder is.
CTBuilder::~CTBuilder() {
  releaseCurrentCT();
}

int CTBuilder::atom(int element, int charge, int implicit_h) {
  atoms_.push_back({element, charge, implicit_h, 0, 0});
  return static_cast<int>(atoms_.size());
}

// Each later atom is bonded to the one numbered just before it; count 3 on an empty builder gives
// atoms 1-2-3 and returns 1, and a count below 2 adds one atom and no bond.
int CTBuilder::chain(int element, int count) {
  int first = atom(element);
  for (int i = 1; i < count; ++i) {
    int next = atom(element);
    bond(next - 1, next);
  }
  return first;
}

CTBuilder& CTBuilder::bond(int a, int b, int order, unsigned flags) {
  bonds_.push_back({a, b, order, flags});
  return *this;
}

// Each member is bonded to the next and the last back to the first: {1, 2, 3} gives 1-2, 2-3 and
// 3-1.
CTBuilder& CTBuilder::ring(std::initializer_list<int> members, int order) {
  std::vector<int> m(members);
  for (std::size_t i = 0; i < m.size(); ++i) bond(m[i], m[(i + 1) % m.size()], order);
  return *this;
}

CTBuilder& CTBuilder::charge(int n, int value) {
  atoms_[static_cast<std::size_t>(n - 1)].charge = value;
  return *this;
}

CTBuilder& CTBuilder::hydrogens(int n, int count) {
  atoms_[static_cast<std::size_t>(n - 1)].implicit_h = count;
  return *this;
}

CTBuilder& CTBuilder::freeElectrons(int n, int count) {
  atoms_[static_cast<std::size_t>(n - 1)].free_electrons = count;
  return *this;
}

// Bits are ORed into the atom's flags and never cleared; n is 1-based and not range-checked.
CTBuilder& CTBuilder::flags(int n, unsigned bits) {
  atoms_[static_cast<std::size_t>(n - 1)].flags |= bits;
  return *this;
}

CTBuilder& CTBuilder::fillHydrogens(int value) {
  fill_hydrogens_ = value;
  return *this;
}

_CT* CTBuilder::install(bool make_fragments) {
  releaseCurrentCT();
  const int n = static_cast<int>(atoms_.size());
  _CT* ct = newCT(n);
  ct->nAtoms = n;
  ct->fillHydrogens = fill_hydrogens_;
  for (int i = 0; i < n; ++i) {
    const Atom& a = atoms_[static_cast<std::size_t>(i)];
    CTAtom& rec = ct->atoms[i];
    rec.number = i + 1;
    rec.element = a.element;
    rec.charge = a.charge;
    rec.nHydrogens = a.implicit_h;
    rec.freeElectrons = a.free_electrons;
    rec.atomFlags = a.flags;
  }
  // currentCT is assigned before the bonds are added, as setBond and orBondFlags are given only
  // atom numbers.
  currentCT = ct;
  for (const Bond& b : bonds_) {
    if (setBond(b.a, b.b, b.order) != 1) {
      // A bond the CT cannot hold means a broken fixture, not a molecule to test.
      std::fprintf(stderr, "CTBuilder: bond %d-%d does not fit (same atom or no free place)\n", b.a,
                   b.b);
      std::abort();
    }
    if (b.flags != 0) orBondFlags(b.a, b.b, b.flags);
  }
  if (make_fragments) {
    makeFragments();
  }
  return currentCT;
}

namespace {

std::string* captured = nullptr;

// A message longer than the 4095 characters the buffer holds is cut; with no capture alive the
// text is dropped.
int capture_sink(const char* format, std::va_list args) {
  char buffer[4096];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  if (captured != nullptr) *captured += buffer;
  return 0;
}

}  // namespace

// The previous sink and the outer capture's text are saved so the destructor restores both, which
// keeps nesting correct only when captures end in reverse order of creation.
MessageCapture::MessageCapture() : previous_(setMessageSink(capture_sink)), outer_(captured) {
  captured = &text_;
}

MessageCapture::~MessageCapture() {
  setMessageSink(previous_);
  captured = outer_;
}

const std::string& MessageCapture::text() const {
  return text_;
}

bool MessageCapture::contains(const std::string& needle) const {
  return text_.find(needle) != std::string::npos;
}

void MessageCapture::clear() {
  text_.clear();
}

std::string sharedDataPath(const std::string& relative) {
  std::filesystem::path path = std::filesystem::path(DRAVIN_SHARED_DIR) / "datasets" / relative;
  return std::filesystem::exists(path) ? path.string() : std::string();
}

}  // namespace dravin_test
