// An open-addressing table for the per-run caches of the unifier and the resolver, which look up
// millions of small keys on wide records. Keys are compared with ==, hashed by Hash; nothing is removed
// but all at once, by clear, which keeps the room. Values move when the table grows, so hold on to none
// across an insertion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ombrel {

template <class K, class V, class Hash>
class FlatTable {
 public:
  V* find(const K& key) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = index(key);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.round != round_) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  // The key must not be in the table.
  V& insert(const K& key, V value) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    ++size_;
    return place(key, std::move(value));
  }
  // Empties the table at once: a slot counts only if it was filled since the last clear.
  void clear() {
    ++round_;
    size_ = 0;
  }

 private:
  struct Slot {
    K key{};
    V value{};
    std::uint64_t round = 0;  // filled in this round of the table
  };
  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t index(const K& key) const {
    const std::uint64_t h = static_cast<std::uint64_t>(Hash{}(key)) * 0x9e3779b97f4a7c15u;
    return static_cast<std::size_t>(h >> 20) & mask();
  }
  V& place(const K& key, V value) {
    std::size_t i = index(key);
    while (slots_[i].round == round_) i = (i + 1) & mask();
    slots_[i] = Slot{key, std::move(value), round_};
    return slots_[i].value;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});  // round 0: no round of the table
    for (Slot& s : old)
      if (s.round == round_) place(s.key, std::move(s.value));
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::uint64_t round_ = 1;
};

struct PointerHash {
  std::size_t operator()(const void* p) const { return reinterpret_cast<std::uintptr_t>(p) >> 3; }
};

}  // namespace ombrel
