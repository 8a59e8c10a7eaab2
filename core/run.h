// The state of one compilation: its arena and its symbol table. Everything a run creates lives here, so
// two runs in one process (tests, the fuzzer) give identical output. The current run is per thread.
#pragma once
#include "core/arena.h"
#include "core/current.h"
#include "core/symbol.h"

namespace ombrel {

class Session : public CurrentPerThread<Session> {
 public:
  static constexpr const char* kWhat = "compilation run";

  Arena arena;
  SymbolTable symbols{arena};
};

inline Arena& arena() { return Session::current().arena; }
inline const Symbol* intern(std::string_view name) { return Session::current().symbols.intern(name); }
inline const Symbol* find_symbol(std::string_view name) { return Session::current().symbols.find(name); }
// The symbol of base's name followed by suffix, at a cost that does not grow with base's name.
inline const Symbol* intern_suffixed(const Symbol* base, std::string_view suffix) {
  return Session::current().symbols.intern_suffixed(base, suffix);
}
inline const Symbol* find_suffixed(const Symbol* base, std::string_view suffix) {
  return Session::current().symbols.find_suffixed(base, suffix);
}

}  // namespace ombrel
