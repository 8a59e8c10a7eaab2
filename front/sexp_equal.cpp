/*
 * Compares S-expressions by structure and unwraps symbol and integer atoms, ending the run on any
 * other kind. Comparison recurses between sexp_eq and the list and field helpers, one DepthGuard
 * per nested value.
 */
#include "front/sexp_equal.h"

#include "core/depth_guard.h"
#include "core/fatal.h"

namespace ombrel {

const Symbol* sexp_to_symbol(const Sexp* s) {
  if (!s->is(SexpKind::Symbol)) error1("sexp->symbol", s);
  return s->sym;
}

std::int64_t sexp_to_int(const Sexp* s) {
  if (!s->is(SexpKind::Int)) error1("sexp->int", s);
  return s->number;
}

namespace {

bool items_eq(SexpList a, SexpList b) {
  for (; a && b; a = a->tail, b = b->tail) {
    if (!sexp_eq(a->head, b->head)) return false;
  }
  // Both are null only if the lists ended together: (a b) against (a b c) leaves b at c, so false.
  return !a && !b;
}

// Fields pair up by position, so {x=1 y=2} differs from {y=2 x=1}.
bool fields_eq(FieldList a, FieldList b) {
  for (; a && b; a = a->tail, b = b->tail) {
    if (!field_eq(a->head, b->head)) return false;
  }
  return !a && !b;
}

}  // namespace

bool sexp_eq(const Sexp* a, const Sexp* b) {
  DepthGuard guard;
  // a.b.c nests to the left, as deep as the chain is long: compared in a loop.
  for (; a->is(SexpKind::Attribute) && b->is(SexpKind::Attribute); a = a->object, b = b->object) {
    if (a->sym != b->sym) return false;
  }
  // a.x against b.x arrives here as symbols a and b, the x already matched.
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case SexpKind::List:
    case SexpKind::Vector:
      return items_eq(a->items, b->items);
    case SexpKind::Record:
      return fields_eq(a->fields, b->fields);
    case SexpKind::Symbol:
      return a->sym == b->sym;
    case SexpKind::String:
      return a->text == b->text;
    case SexpKind::Char:
    case SexpKind::Bool:
    case SexpKind::Int:
      // Kinds already agree here, so a character never equals an integer with its code.
      return a->number == b->number;
    case SexpKind::Undefined:
      return true;
    case SexpKind::Constructor:
      return a->sym == b->sym && a->sym2 == b->sym2;
    case SexpKind::Attribute:
      break;  // taken above
  }
  return false;
}

bool field_eq(const Field* a, const Field* b) { return a->name == b->name && sexp_eq(a->value, b->value); }

}  // namespace ombrel
