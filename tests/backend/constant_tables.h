// Hand-filled back-end tables as the CPS conversion leaves them: the prelude's datatypes and others on
// demand, literal-pool entries with their symbols' name strings, record types and labels.
#pragma once
#include <initializer_list>
#include <string_view>

#include "backend/backend_globals.h"
#include "core/run.h"
#include "nodes/node.h"
#include "state/context.h"
#include "transform/datatype.h"

namespace ombrel::testing {

// Alternatives in declaration order; their field types do not matter to the back end.
inline void declare(Context& context, std::string_view name, std::initializer_list<std::string_view> alts) {
  Datatype* d = make_datatype(intern(name));
  for (std::string_view a : alts) d->add(make_alt(d->tvars(), intern(a), nullptr));
  context.datatypes = alist_entry<const Symbol*, const Datatype*>(d->name, d, context.datatypes);
}

inline void declare_prelude(Context& context) {
  declare(context, "bool", {"false", "true"});
  declare(context, "list", {"nil", "cons"});
  declare(context, "symbol", {"t"});
}

// Adds to the pool; answers the entry's index. Counts the pool: for small tables only.
inline std::int64_t add_literal(Context& context, const Literal* literal) {
  const auto i = static_cast<std::int64_t>(length(context.literal_pool));
  context.literal_pool = cons(literal, context.literal_pool);
  return i;
}

// The symbol's name string, then the symbol, registered once.
inline std::int64_t add_symbol(Context& context, const Symbol* s) {
  if (auto found = alist_lookup(context.symbol_literals, s)) return *found;
  add_literal(context, literal_string(s->name));
  const std::int64_t j = add_literal(context, literal_symbol(s));
  context.symbol_literals = alist_entry(s, j, context.symbol_literals);
  return j;
}

inline LiteralList items(std::initializer_list<const Literal*> ls) {
  ListBuilder<const Literal*> b;
  for (const Literal* l : ls) b.push(l);
  return b.finish();
}

// A quoted list: cons cells ending in nil.
inline const Literal* quoted_list(std::initializer_list<const Literal*> ls) {
  const Literal* tail = literal_constructor(sym::list, sym::nil, nullptr);
  for (auto it = std::rbegin(ls); it != std::rend(ls); ++it)
    tail = literal_constructor(sym::list, sym::cons, items({*it, tail}));
  return tail;
}

// Every string inside, depth first, as its own entry holding the same literal object.
inline void scan_strings(Context& context, const Literal* literal) {
  for (const Literal* item : each(literal->items)) {
    if (item->kind == LiteralKind::String) add_literal(context, item);
    if (item->kind == LiteralKind::Symbol) add_symbol(context, item->sym);
    scan_strings(context, item);
  }
}

inline void add_record_type(Context& context, std::initializer_list<std::string_view> sorted_labels) {
  ListBuilder<const Symbol*> b;
  for (std::string_view l : sorted_labels) {
    const Symbol* s = intern(l);
    b.push(s);
    bool known = false;
    for (const auto& e : each(context.record_labels)) known = known || e.first == s;
    if (!known) {
      const auto code = static_cast<std::int64_t>(length(context.record_labels));
      context.record_labels = cons(Pair<const Symbol*, std::int64_t>{s, code}, context.record_labels);
    }
  }
  const auto tag = static_cast<std::int64_t>(length(context.record_types));
  context.record_types = cons(Pair<List<const Symbol*>, std::int64_t>{b.finish(), tag}, context.record_types);
}

}  // namespace ombrel::testing
