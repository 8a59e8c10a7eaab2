// Run-long bump allocation. Compiler objects (symbols, S-expressions, later nodes and types) live until
// the run ends and are compared by identity, so they are never copied or freed one by one. The arena
// is where a run's memory grows, so it is where a run that would outgrow the machine stops: a new chunk
// that would take the process's resident memory past the allowance throws std::bad_alloc, which the
// entry point reports as "out of memory", before the system would kill the process.
#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ombrel {

class Arena {
 public:
  // The allowance: memory_allowed(), or the given bytes.
  Arena();
  explicit Arena(std::size_t allowed) : allowed_(allowed) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* allocate(std::size_t bytes, std::size_t align) {
    std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (chunks_.empty() || at + bytes > size_) {
      size_ = bytes > kChunk ? bytes : kChunk;
      check_room(size_);
      chunks_.emplace_back(new std::byte[size_]);  // left uninitialised: objects are built in place
      at = 0;
    }
    used_ = at + bytes;
    return chunks_.back().get() + at;
  }

  // Only trivially destructible objects: the arena never runs destructors.
  template <class T, class... A>
  T* make(A&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T{std::forward<A>(args)...};
  }

  // A copy of the bytes that lives as long as the arena.
  std::string_view copy(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

 private:
  void check_room(std::size_t bytes) const;

  static constexpr std::size_t kChunk = 1 << 20;
  std::size_t allowed_;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::size_t used_ = 0, size_ = 0;
};

}  // namespace ombrel
