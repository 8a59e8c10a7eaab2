// The state of one compilation: its arena and its symbol table. Everything a run creates lives here, so
// two runs in one process (tests, the fuzzer) give identical output. The current run is per thread.
#pragma once
#include "core/arena.h"
#include "core/symbol.h"

namespace ombrel {

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Arena arena;
  SymbolTable symbols{arena};

  static Session& current();

 private:
  Session* previous_;
};

inline Arena& arena() { return Session::current().arena; }
inline const Symbol* intern(std::string_view name) { return Session::current().symbols.intern(name); }
inline const Symbol* find_symbol(std::string_view name) { return Session::current().symbols.find(name); }

}  // namespace ombrel
