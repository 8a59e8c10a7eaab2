// The variable-information table: one usage record per variable name, in the context, ordered by
// symbol index. Looking up a name without a record prints the whole table and ends the run.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "nodes/node.h"
#include "state/context.h"

namespace ombrel {

// Bit numbers of the flags in a variable's usage record; a flag's mask is 1 << its number.
inline constexpr int vflag_recursive = 0;
inline constexpr int vflag_escapes = 1;
inline constexpr int vflag_function = 2;
inline constexpr int vflag_allocates = 3;
// Not 4: the dump sizes its flags column from this.
inline constexpr int vflag_count = 5;

// The inliner's limit on the size of a function it copies.
inline constexpr std::int64_t inline_size_limit = 13;

struct VarInfo {
  std::int64_t calls = 0;
  std::int64_t flags = 0;
  std::int64_t mult = 0;  // never written; a column of the dump
  std::int64_t refs = 0;
  std::int64_t sets = 0;
};

// Name to record, a slot per symbol index: a lookup is one read, and the walk in slot order is the walk
// in ascending symbol index. A round starts a new table; records are never removed.
struct VarInfoTable {
  struct Slot {
    const Symbol* name;
    VarInfo* info;
  };
  Slot* slots = nullptr;
  std::int64_t capacity = 0;

  VarInfo* find(const Symbol* name) const {
    return name->index >= 0 && name->index < capacity ? slots[name->index].info : nullptr;
  }
  // f(name, record), ascending symbol index.
  template <class F>
  void iterate(F f) const {
    for (std::int64_t i = 0; i < capacity; ++i)
      if (slots[i].info) f(slots[i].name, slots[i].info);
  }
};

// The record itself, changed in place by its users.
VarInfo* vars_get_var(Context& context, const Symbol* name);
// The new flags value.
std::int64_t vars_set_flag_bang(Context& context, const Symbol* name, int bit);
// A name that has a record keeps it.
void add_var(const Symbol* name, Context& context);
// Preorder: a function's formals, then its name; a let's or fix's names.
void add_vars(Node* node, Context& context);
std::int64_t lookup_label_code(const Symbol* label, const Context& context);
// The interned symbol of name + suffix.
const Symbol* symbol_add_suffix(const Symbol* s, std::string_view suffix);

// "vars = {\n", the header, a line per record, "}\n".
std::string vars_dump(const Context& context);

}  // namespace ombrel
