// A list of bound names that walks extend for a node's subs and shrink again after them, kept as counts
// so that a membership test costs the same however many names are bound: the same answers as testing
// the list with member_eq_p.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "core/library.h"

namespace ombrel {

class ScopedNames {
 public:
  ScopedNames() = default;
  explicit ScopedNames(List<const Symbol*> names) { push(names); }

  bool in(const Symbol* name) const {
    auto it = count_.find(name);
    return it != count_.end() && it->second > 0;
  }
  void push(const Symbol* name) { ++count_[name]; }
  void push(List<const Symbol*> names) {
    for (const Symbol* s : each(names)) push(s);
  }
  void pop(const Symbol* name) { --count_[name]; }
  void pop(List<const Symbol*> names) {
    for (const Symbol* s : each(names)) pop(s);
  }

 private:
  std::unordered_map<const Symbol*, std::int64_t> count_;
};

}  // namespace ombrel
