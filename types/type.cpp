/*
 * Makes type objects in the arena and keeps the union-find state they carry. Joining finds both
 * roots and links one under the other; pin marks are set on roots and spread to the roots of their
 * arguments. The mu variable is split between a bit on the object and a table in the type globals,
 * which must therefore be current when one is stored. The remaining functions print types, as
 * one-line text or in the runtime's form, without following links.
 */
#include "types/type.h"

#include <utility>
#include <vector>

#include "core/depth_guard.h"
#include "core/run.h"

namespace ombrel {

static_assert(sizeof(Type) == 16 && sizeof(PredType) == 32, "a wide record makes millions of types");

const Type* pred(const Symbol* name, TypeList args) {
  // The leading 1 is pred_bit, on which name() and args() rely when they cast to PredType.
  return arena().make<PredType>(Type{1, 0, 0, 0, 0, nullptr}, name, args);
}

const Type* new_tvar(Counter& tvar_counter) {
  return arena().make<Type>(0u, 0u, 0u, 0u, tvar_counter.inc(), nullptr);
}

const Type* new_tvar() { return new_tvar(type_globals().tvar_counter); }

const Type* rlabel(const Type* label, const Type* field, const Type* rest) {
  return pred(sym::rlabel, cons(label, cons(field, cons(rest, TypeList{nullptr}))));
}

Trec type_to_trec(const Type* t) { return Trec{mu_var_of(t), t->parent, t->visiting != 0}; }

const Type* mu_var_of(const Type* t) {
  // The bit spares most calls a hash lookup. When it is set the entry must exist, since `at`
  // throws on a missing key, so bit and table change together in set_mu_var.
  if (!t->has_mu_var) return nullptr;
  return type_globals().mu_vars.at(t);
}

void set_mu_var(const Type* t, const Type* v) {
  auto& vars = type_globals().mu_vars;
  if (v) {
    vars[t] = v;
  } else {
    vars.erase(t);
  }
  t->has_mu_var = v != nullptr;
}

// Two walks instead of recursion: a long chain of links cannot exhaust the stack.
const Type* type_find(const Type* t) {
  const Type* root = t;
  while (root->parent) root = root->parent;
  // With links a to b to c, the first walk finds c and this one points a and then b at c. The old
  // parent is read before it is overwritten, or the rest of the path would be lost.
  while (t->parent) {
    const Type* next = t->parent;
    t->parent = root;
    t = next;
  }
  return root;
}

void type_union(const Type* a, const Type* b) {
  const Type* ra = type_find(a);
  const Type* rb = type_find(b);
  if (ra == rb) return;
  const Type* root = ra;
  const Type* joined = rb;
  // A class that contains a predicate thus has a predicate as its root, so type_find shows its
  // structure. Two predicates are linked without comparing their names or joining their arguments;
  // that is left to the caller.
  if (ra->is_tvar() && rb->is_pred()) std::swap(root, joined);
  joined->parent = root;
  // When a pinned variable goes under a predicate, the mark has to reach the predicate's arguments
  // too, so this calls pin_type instead of setting the bit.
  if (joined->pinned && !root->pinned) pin_type(root);
}

void pin_type(const Type* t) {
  std::vector<const Type*> stack{t};
  while (!stack.empty()) {
    const Type* r = type_find(stack.back());
    stack.pop_back();
    // Skipping a marked root also ends the walk on types that lead back to themselves. The mark is
    // set before the arguments are pushed for the same reason.
    if (r->pinned) continue;
    r->pinned = 1;
    for (const Type* a : each(r->args())) stack.push_back(a);
  }
}

namespace {

void put_args(std::string& out, TypeList args) {
  for (bool first = true; args; args = args->tail, first = false) {
    if (!first) out += ", ";
    type_repr(out, args->head);
  }
}

}  // namespace

void type_repr(std::string& out, const Type* t) {
  DepthGuard guard;
  if (t->is_tvar()) {
    out += 't';
    out += std::to_string(std::int64_t{t->id});
    return;
  }
  TypeList args = t->args();
  if (t->name() == sym::arrow && args) {
    const Type* result = args->head;
    TypeList params = args->tail;
    // A single parameter goes without parentheses: (arrow int char) prints as char->int, (arrow
    // int char string) as (char, string)->int, and (arrow int) as ()->int.
    if (params && !params->tail) {
      type_repr(out, params->head);
    } else {
      out += '(';
      put_args(out, params);
      out += ')';
    }
    out += "->";
    type_repr(out, result);
    return;
  }
  out += t->name()->name;
  if (!args) return;
  out += '(';
  put_args(out, args);
  out += ')';
}

std::string type_repr(const Type* t) {
  std::string out;
  type_repr(out, t);
  return out;
}

const TypeScheme* type_scheme(TypeList gens, const Type* type) { return arena().make<TypeScheme>(gens, type); }

namespace {
constexpr int kTrecRecordNumber = 2;

Maybe<const Type*> maybe_of(const Type* t) {
  if (t) return t;
  return {};
}
}  // namespace

void dump(Printer& p, const Trec& r, int depth) {
  dump_user_object(p, kTrecRecordNumber, depth, maybe_of(r.mu_var), maybe_of(r.parent), r.visiting);
}

// Guarded: a list element starts again at depth 0, so the printer's depth limit does not bound a type
// whose arguments lead back to itself.
void dump(Printer& p, const Type* t, int depth) {
  DepthGuard guard;
  if (t->is_tvar()) return dump_user_object(p, 0, depth, std::int64_t{t->id}, type_to_trec(t));
  dump_user_object(p, 1, depth, t->name(), t->args(), type_to_trec(t));
}

// The base types can be made while these globals are still under construction because pred needs
// only the arena and draws no variable.
TypeGlobals::TypeGlobals(Counter& counter)
    : tvar_counter(counter),
      int_type(pred(sym::int_)),
      char_type(pred(sym::char_)),
      string_type(pred(sym::string)),
      undefined_type(pred(sym::undefined)),
      bool_type(pred(sym::bool_)),
      symbol_type(pred(sym::symbol)),
      placeholder_type(pred(sym::qmark)) {
  // Each added at the front, so the table reads int, char, string, undefined, symbol.
  Alist<const Symbol*, const Type*> table = nullptr;
  table = alist_entry(sym::symbol, symbol_type, table);
  table = alist_entry(sym::undefined, undefined_type, table);
  table = alist_entry(sym::string, string_type, table);
  table = alist_entry(sym::char_, char_type, table);
  table = alist_entry(sym::int_, int_type, table);
  base_type_table = table;
}

}  // namespace ombrel
