/*
 * Keeps symbols in a tree keyed by index; add yields the updated tree, or nothing when that index
 * is already present.
 */
#include "core/library.h"

namespace ombrel {
namespace {
bool index_lt(std::int64_t a, std::int64_t b) { return a < b; }
}  // namespace

bool SymbolSet::in(const Symbol* s) const { return tree_member(tree_, index_lt, s->index).has_value(); }

Maybe<SymbolSet::Entries> SymbolSet::add(const Symbol* s) {
  if (in(s)) return {};
  return tree_ = tree_insert(tree_, index_lt, s->index, s);
}

SymbolSet* symbol_set() { return arena().make<SymbolSet>(); }

}  // namespace ombrel
