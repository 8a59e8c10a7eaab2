// The literal pool, the symbol literal table and the record label table. The context keeps each table
// as a list newest first (its order is what the writers and dumps read); the Cps state keeps their
// lengths and a lookup by key beside them, so every registration is constant time.
#include <vector>

#include "core/containers.h"
#include "core/list.h"
#include "cps/cps.h"
#include "nodes/node.h"

namespace ombrel {

namespace {

// The side indexes start from whatever the tables already hold.
void make_indexes(Cps& cps) {
  if (cps.literal_indexes_made) return;
  cps.pool_length = static_cast<std::int64_t>(length(cps.context.literal_pool));
  cps.label_count = static_cast<std::int64_t>(length(cps.context.record_labels));
  // Oldest first, so that the newest entry of a key wins, as a lookup from the head finds it.
  for (const auto& e : to_vector(cps.context.record_labels)) cps.label_codes[e.first] = e.second;
  std::vector<std::pair<const Symbol*, std::int64_t>> symbols;
  for (const auto& e : each(cps.context.symbol_literals)) symbols.emplace_back(e.key, e.value);
  for (auto it = symbols.rbegin(); it != symbols.rend(); ++it) cps.symbol_indices[it->first] = it->second;
  cps.literal_indexes_made = true;
}

}  // namespace

void record_label_tag(Cps& cps, const Symbol* label) {
  make_indexes(cps);
  if (cps.label_codes.count(label)) return;
  const std::int64_t code = cps.label_count++;
  cps.label_codes.emplace(label, code);
  cps.context.record_labels = cons(Pair<const Symbol*, std::int64_t>{label, code}, cps.context.record_labels);
}

std::int64_t add_literal(Cps& cps, const Literal* literal) {
  make_indexes(cps);
  cps.context.literal_pool = cons(literal, cps.context.literal_pool);
  return cps.pool_length++;
}

std::int64_t get_literal_index(Cps& cps, const Literal* literal, std::int64_t key) {
  auto less = [](std::int64_t a, std::int64_t b) { return a < b; };
  if (Maybe<std::int64_t> i = tree_member(cps.context.literal_index_map, less, key)) return *i;
  const std::int64_t i = add_literal(cps, literal);
  cps.context.literal_index_map = tree_insert(cps.context.literal_index_map, less, key, i);
  return i;
}

std::int64_t get_symbol_index(Cps& cps, const Symbol* symbol) {
  make_indexes(cps);
  if (auto it = cps.symbol_indices.find(symbol); it != cps.symbol_indices.end()) return it->second;
  // The name string sits just below the symbol, which refers to it.
  add_literal(cps, literal_string(symbol->name));
  const std::int64_t i = add_literal(cps, literal_symbol(symbol));
  cps.context.symbol_literals = alist_entry(symbol, i, cps.context.symbol_literals);
  cps.symbol_indices.emplace(symbol, i);
  return i;
}

// Depth first, each literal completely before the next, with a stack of its own: a long quoted list is
// a deep chain of pairs.
void scan_literals(Cps& cps, List<const Literal*> literals) {
  std::vector<List<const Literal*>> pending{literals};
  while (!pending.empty()) {
    List<const Literal*>& top = pending.back();
    if (!top) {
      pending.pop_back();
      continue;
    }
    const Literal* v = top->head;
    top = top->tail;
    switch (v->kind) {
      case LiteralKind::Symbol:
        get_symbol_index(cps, v->sym);
        break;
      case LiteralKind::String:
        // The very literal, found by identity when the pool is written; never shared between occurrences.
        add_literal(cps, v);
        break;
      case LiteralKind::Constructor:
      case LiteralKind::Vector:
        pending.push_back(v->items);
        break;
      case LiteralKind::Int:
      case LiteralKind::Char:
      case LiteralKind::Undefined:
        break;
    }
  }
}

}  // namespace ombrel
