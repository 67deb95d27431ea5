// Iterator adaptors that present containers of owning or plain pointers as
// ranges of references.
#pragma once

#include <cstddef>
#include <iterator>

namespace Vorel {

/// Walks a container of pointers (raw or smart) and yields `T&`; with
/// `SkipNull` set, empty (null) places are stepped over.
template <class T, class BaseIt, bool SkipNull = false>
class PointerIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = T*;
  using reference = T&;

  PointerIterator() = default;
  PointerIterator(BaseIt it, BaseIt end) : it_(it), end_(end) { skip(); }

  reference operator*() const { return static_cast<T&>(**it_); }
  pointer operator->() const { return &**this; }
  PointerIterator& operator++() {
    ++it_;
    skip();
    return *this;
  }
  PointerIterator operator++(int) {
    PointerIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const PointerIterator& other) const { return it_ == other.it_; }

 private:
  void skip() {
    if constexpr (SkipNull) {
      while (it_ != end_ && *it_ == nullptr) ++it_;
    }
  }
  BaseIt it_{};
  BaseIt end_{};
};

}  // namespace Vorel
