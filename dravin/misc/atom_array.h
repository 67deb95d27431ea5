// Per-atom (and per-ring) arrays indexed by the core's 1-based numbers, so
// that callers index with the atom number itself; entry 0 is unused.
#pragma once

#include <cstddef>
#include <vector>

namespace Dravin::Implementation {

/// A std::vector of count + 1 entries indexed by int numbers 1..count (entry 0
/// is there but unused). Indexing is unchecked, like std::vector's.
template <typename T>
class AtomArray {
 public:
  AtomArray() = default;
  /// Room for numbers 1..count, every entry `value`.
  explicit AtomArray(int count, const T& value = T()) { assign(count, value); }

  /// Resizes to numbers 1..count and sets every entry to `value`.
  void assign(int count, const T& value = T()) {
    data_.assign(static_cast<std::size_t>(count < 0 ? 0 : count) + 1, value);
  }
  T& operator[](int n) { return data_[static_cast<std::size_t>(n)]; }
  const T& operator[](int n) const { return data_[static_cast<std::size_t>(n)]; }
  /// The highest number held (0 when empty).
  int count() const { return data_.empty() ? 0 : static_cast<int>(data_.size()) - 1; }
  /// The underlying vector, entry 0 included.
  std::vector<T>& storage() { return data_; }
  const std::vector<T>& storage() const { return data_; }

 private:
  std::vector<T> data_;
};

/// Per-ring array indexed by the 1-based ring number.
template <typename T>
using RingArray = AtomArray<T>;

}  // namespace Dravin::Implementation
