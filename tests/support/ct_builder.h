// Test helpers: a small molecule builder that installs a CT as currentCT, and
// a message capture that collects the core's messages.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"

namespace dravin_test {

/// Builds a molecule atom by atom. `install()` hands the CT over to currentCT
/// (releasing any previous one), numbers atoms and sets fragment bounds via
/// makeFragments; the builder's destructor releases the current CT again.
class CTBuilder {
 public:
  CTBuilder();
  ~CTBuilder();
  CTBuilder(const CTBuilder&) = delete;
  CTBuilder& operator=(const CTBuilder&) = delete;

  /// Adds an atom; returns its 1-based number.
  int atom(int element, int charge = 0, int implicit_h = 0);
  /// Adds a chain of atoms of one element bonded in sequence; returns the first.
  int chain(int element, int count);
  /// Adds bond a-b (1-based numbers).
  CTBuilder& bond(int a, int b, int order = 1, unsigned flags = 0);
  /// Closes a ring over the given atoms in order (single bonds unless given).
  CTBuilder& ring(std::initializer_list<int> members, int order = 1);
  CTBuilder& charge(int n, int value);
  CTBuilder& hydrogens(int n, int count);
  CTBuilder& freeElectrons(int n, int count);
  CTBuilder& flags(int n, unsigned bits);
  CTBuilder& fillHydrogens(int value);

  /// Installs the molecule as currentCT and returns it.
  Dravin::Implementation::_CT* install(bool make_fragments = true);

 private:
  struct Atom {
    int element, charge, implicit_h, free_electrons;
    unsigned flags;
  };
  struct Bond {
    int a, b, order;
    unsigned flags;
  };
  std::vector<Atom> atoms_;
  std::vector<Bond> bonds_;
  int fill_hydrogens_ = 0;
};

/// Collects every core message while alive. Captures nest: the innermost
/// one collects, and an outer one collects again once it is gone.
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  /// Everything captured so far, concatenated.
  const std::string& text() const;
  /// True when `needle` occurs in the captured text.
  bool contains(const std::string& needle) const;
  void clear();

 private:
  Dravin::Implementation::MessageSink previous_;
  std::string text_;
  std::string* outer_ = nullptr;
};

/// Path of a shared data set ("" when the shared folder is absent).
std::string sharedDataPath(const std::string& relative);

}  // namespace dravin_test
