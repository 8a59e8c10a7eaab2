#include "core/symbol.h"

#include "core/arena.h"

namespace ombrel {

SymbolTable::SymbolTable(Arena& arena) : arena_(arena) {
  table_.reserve(4096);
  for (const Symbol& s : kStaticSymbols) {
    table_.emplace(s.name, &s);
    ++counter_;
  }
}

const Symbol* SymbolTable::intern(std::string_view name) {
  auto it = table_.find(name);
  if (it != table_.end()) return it->second;
  const Symbol* s = arena_.make<Symbol>(arena_.copy(name), counter_);
  table_.emplace(s->name, s);
  ++counter_;
  return s;
}

const Symbol* SymbolTable::find(std::string_view name) const {
  auto it = table_.find(name);
  return it == table_.end() ? nullptr : it->second;
}

}  // namespace ombrel
