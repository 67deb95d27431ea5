// Chemical objects of the framework carry properties (typed values keyed by
// PropertyKey) and groups (ordered atom lists held in a GroupContainer).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galyxbase/any.h"
#include "vorel/export.h"
#include "vorel/iterators.h"
#include "vorel/property_key.h"

namespace Vorel {

class Atom;
class Compound;

/// An ordered list of atom places. A place may be empty (null), e.g. the
/// implicit partner of a double-bond stereo group; size() counts places,
/// nAtom() and the atom iteration only the filled ones.
class VOREL_API Group {
 public:
  using AtomIterator = PointerIterator<Atom, std::vector<Atom*>::const_iterator, true>;

  Group() = default;
  explicit Group(std::vector<Atom*> places) : places_(std::move(places)) {}

  std::size_t size() const { return places_.size(); }
  std::size_t nAtom() const;
  /// The atom at `place`, or null for an empty place or a place past the end.
  Atom* atom(std::size_t place) const { return place < places_.size() ? places_[place] : nullptr; }
  AtomIterator beginAtom() const { return AtomIterator(places_.begin(), places_.end()); }
  AtomIterator endAtom() const { return AtomIterator(places_.end(), places_.end()); }
  void push_back(Atom* atom) { places_.push_back(atom); }
  const std::vector<Atom*>& places() const { return places_; }
  bool operator==(const Group&) const = default;

 private:
  std::vector<Atom*> places_;
};

/// An ordered list of groups: the value type of group properties (_G_).
class VOREL_API GroupContainer {
 public:
  using const_iterator = std::vector<Group>::const_iterator;

  GroupContainer() = default;
  explicit GroupContainer(std::vector<Group> groups) : groups_(std::move(groups)) {}

  std::size_t size() const { return groups_.size(); }
  bool empty() const { return groups_.empty(); }
  const_iterator begin() const { return groups_.begin(); }
  const_iterator end() const { return groups_.end(); }
  /// The first group; GalyxBase::OutOfBoundException when there is none.
  const Group& front() const;
  /// Group `i`; GalyxBase::OutOfBoundException past the end.
  const Group& at(std::size_t i) const;
  void push_back(Group group) { groups_.push_back(std::move(group)); }
  bool operator==(const GroupContainer&) const = default;

 private:
  std::vector<Group> groups_;
};

/// Base of compounds, atoms and electron systems: a property store.
///
/// Reading a property is logically const even when it computes and caches the
/// value (calculable keys), so the store is mutable. A reference returned by
/// getProperty stays valid until the property is set again, removed or dropped
/// by a structural change.
class VOREL_API ChemObj {
 public:
  /// The key that names no property.
  static const PropertyKey nullKey;

  virtual ~ChemObj();
  ChemObj(const ChemObj&) = delete;
  ChemObj& operator=(const ChemObj&) = delete;

  /// The stored value. When it is absent and `key` is calculable, the
  /// property manager runs the key's calculator first; otherwise (or when the
  /// calculator sets nothing) a PropertyNotAvailableException or
  /// CalculationFailedException is thrown.
  const GalyxBase::Any& getProperty(const PropertyKey& key) const;
  /// The stored value, or the registered default value of the property when
  /// none is stored; PropertyNotAvailableException when neither exists.
  const GalyxBase::Any& getProperty(const PropertySearchKey& key) const;
  /// The stored value or null; never computes.
  const GalyxBase::Any* searchProperty(const PropertyKey& key) const;
  const GalyxBase::Any* searchProperty(const PropertySearchKey& key) const;
  /// Stores a copy of `value` (replacing an earlier value of the property).
  void setProperty(const PropertyKey& key, const GalyxBase::Any& value);
  void setProperty(const PropertyKey& key, std::unique_ptr<GalyxBase::Any> value);
  /// Removes the property; returns whether it was present.
  bool removeProperty(const PropertyKey& key);
  /// Names of the stored properties, sorted.
  std::vector<std::string> propertyNames() const;

  /// The first group of a group property (computed like getProperty);
  /// WrongTypeException when the value is no GroupContainer,
  /// OutOfBoundException when the container is empty.
  const Group& getGroup(const PropertyKey& key) const;
  /// All groups of a group property (computed like getProperty).
  const GroupContainer& getGroups(const PropertyKey& key) const;

  /// The compound this object belongs to (itself for a compound).
  virtual Compound& compound() const = 0;
  /// Short human-readable name: "C3" for an atom, "C1=O2" for a bond.
  virtual std::string ident() const = 0;

 protected:
  ChemObj() = default;

 private:
  friend class Compound;
  /// Drops every stored property whose registered invalidation shares a bit
  /// with `events`.
  void dropProperties(unsigned events);

  mutable std::map<int, std::unique_ptr<GalyxBase::Any>> properties_;
};

}  // namespace Vorel

namespace GalyxBase {
template <>
struct VOREL_API AnyTraits<Vorel::GroupContainer> {
  static constexpr const char* typeText = "GroupContainerAny";
  /// "[(C1, O2), (N3, -)]": atom idents per group, "-" for an empty place.
  static std::string toString(const Vorel::GroupContainer& groups);
};
extern template class AnyDataHolder<Vorel::GroupContainer>;
}  // namespace GalyxBase

namespace Vorel {
using GroupContainerAny = GalyxBase::AnyDataHolder<GroupContainer>;
}  // namespace Vorel
