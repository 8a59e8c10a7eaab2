/*
 * Builds S-expression nodes in the current run's arena, so apart from the shared undefined value a
 * Session must be current on the thread. The constructors take a fresh node from make and fill
 * just the fields their kind uses, leaving the rest at their defaults. Lists, symbols and child
 * nodes are stored as given.
 */
#include "core/sexp.h"

namespace ombrel {

namespace {
Sexp* make(SexpKind kind) {
  Sexp* s = arena().make<Sexp>();
  s->kind = kind;
  return s;
}
// Static rather than in an arena, so its address is the same in every run and comparing by address
// works.
const Sexp kUndefined = [] {
  Sexp s;
  s.kind = SexpKind::Undefined;
  return s;
}();
}  // namespace

const Sexp* sexp_list(SexpList items) {
  Sexp* s = make(SexpKind::List);
  s->items = items;
  return s;
}
const Sexp* sexp_symbol(const Symbol* sym) {
  Sexp* s = make(SexpKind::Symbol);
  s->sym = sym;
  return s;
}
const Sexp* sexp_string(std::string_view text) {
  Sexp* s = make(SexpKind::String);
  // Copied because the view may point into a buffer that the caller reuses.
  s->text = arena().copy(text);
  return s;
}
const Sexp* sexp_char(int code) {
  Sexp* s = make(SexpKind::Char);
  s->number = code;
  return s;
}
const Sexp* sexp_bool(bool b) {
  Sexp* s = make(SexpKind::Bool);
  s->number = b ? 1 : 0;
  return s;
}
const Sexp* sexp_int(std::int64_t n) {
  Sexp* s = make(SexpKind::Int);
  s->number = n;
  return s;
}
const Sexp* sexp_undefined() { return &kUndefined; }
const Sexp* sexp_vector(SexpList items) {
  Sexp* s = make(SexpKind::Vector);
  s->items = items;
  return s;
}
const Sexp* sexp_record(FieldList fields) {
  Sexp* s = make(SexpKind::Record);
  s->fields = fields;
  return s;
}
const Sexp* sexp_constructor(const Symbol* datatype, const Symbol* alternative) {
  Sexp* s = make(SexpKind::Constructor);
  s->sym = datatype;
  s->sym2 = alternative;
  return s;
}
const Sexp* sexp_attribute(const Sexp* object, const Symbol* name) {
  Sexp* s = make(SexpKind::Attribute);
  s->object = object;
  s->sym = name;
  return s;
}
const Field* field_t(const Symbol* name, const Sexp* value) { return arena().make<Field>(name, value); }

}  // namespace ombrel
