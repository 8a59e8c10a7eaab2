#include "types/type.h"

#include "core/depth_guard.h"
#include "core/run.h"

namespace ombrel {

const Type* pred(const Symbol* name, TypeList args) {
  return arena().make<Type>(TypeKind::Pred, std::int64_t{0}, name, args, Trec{});
}

const Type* new_tvar(Counter& tvar_counter) {
  return arena().make<Type>(TypeKind::Tvar, tvar_counter.inc(), nullptr, nullptr, Trec{});
}

const Type* new_tvar() { return new_tvar(type_globals().tvar_counter); }

const Type* rlabel(const Type* label, const Type* field, const Type* rest) {
  return pred(sym::rlabel, cons(label, cons(field, cons(rest, TypeList{nullptr}))));
}

// Two walks instead of recursion: a long chain of links cannot exhaust the stack.
const Type* type_find(const Type* t) {
  const Type* root = t;
  while (root->trec.parent) root = root->trec.parent;
  while (t->trec.parent) {
    const Type* next = t->trec.parent;
    t->trec.parent = root;
    t = next;
  }
  return root;
}

void type_union(const Type* a, const Type* b) {
  const Type* ra = type_find(a);
  const Type* rb = type_find(b);
  if (ra == rb) return;
  if (ra->is_tvar() && rb->is_pred()) {
    ra->trec.parent = rb;
  } else {
    rb->trec.parent = ra;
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
    out += std::to_string(t->id);
    return;
  }
  TypeList args = t->args;
  if (t->name == sym::arrow && args) {
    const Type* result = args->head;
    TypeList params = args->tail;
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
  out += t->name->name;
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
  if (t->is_tvar()) return dump_user_object(p, 0, depth, t->id, t->trec);
  dump_user_object(p, 1, depth, t->name, t->args, t->trec);
}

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
