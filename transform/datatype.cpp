/*
 * Builds datatypes from their declarations and gives type schemes for them and for their
 * alternatives. declare_datatype checks the form, parses each alternative with the datatype's own
 * variable table, and adds the result to the context. The schemes are made on request from that
 * table, so they should be asked for once all alternatives are in.
 */
#include "transform/datatype.h"

#include <string>

#include "core/fatal.h"
#include "types/parse_type.h"
#include "types/type.h"

namespace ombrel {

// Sharing tvars between the alternatives makes 'a in one the same variable as 'a in the next. The
// index stays 0 until Datatype::add sets it.
Alt* make_alt(TvarTable& tvars, const Symbol* name, SexpList type_expressions) {
  ListBuilder<const Type*> types;
  std::int64_t arity = 0;
  for (const Sexp* t : each(type_expressions)) {
    types.push(parse_type_star(t, tvars));
    ++arity;
  }
  return arena().make<Alt>(arity, 0, name, types.finish());
}

Datatype::Datatype(const Symbol* name_)
    : name(name_), tvars_(alist_map<const Symbol*, const Type*>()), alts_(alist_map<const Symbol*, const Alt*>()) {}

Datatype* make_datatype(const Symbol* name) { return arena().make<Datatype>(name); }

// Indexes follow the order of adding: the first alternative gets 0 and the call returns 1, the new
// count.
std::int64_t Datatype::add(Alt* alt) {
  alts_->add(alt->name, alt);
  alt->index = count_;
  return ++count_;
}

const Alt* Datatype::get(const Symbol* alt_name) const { return alts_->get_error(alt_name, "no such alt in datatype"); }

// The table keeps its newest entry first, so reversing gives the variables in order of first
// appearance.
TypeList Datatype::get_tvars() const { return reverse(tvars_->values()); }

const TypeScheme* Datatype::get_scheme() const {
  TypeList tv = get_tvars();
  return type_scheme(tv, pred(name, tv));
}

// An arrow's result comes first, so the datatype goes in front of the field types: fields int and
// 'a of a datatype d give (int, t0)->d(t0).
const TypeScheme* Datatype::get_alt_scheme(const Symbol* alt_name) const {
  const Alt* alt = get(alt_name);
  TypeList tv = get_tvars();
  const Type* d = pred(name, tv);
  return type_scheme(tv, pred(sym::arrow, cons(d, alt->types)));
}

void declare_datatype(Context& context, SexpList operands) {
  if (!operands || !operands->head->is(SexpKind::Symbol)) error1("malformed datatype", operands);
  Datatype* datatype = make_datatype(operands->head->sym);
  for (const Sexp* alt : each(operands->tail)) {
    // The order of the tests matters: an empty list has null items, which must be ruled out before
    // the head is read.
    const bool well_formed = alt->is(SexpKind::List) && alt->items && alt->items->head->is(SexpKind::Constructor) &&
                             alt->items->head->sym == sym::nil;
    if (!well_formed) error1("malformed alt in datatype", alt);
    datatype->add(make_alt(datatype->tvars(), alt->items->head->sym2, alt->items->tail));
  }
  // Entered only after every alternative has parsed. Fields may still name the datatype itself,
  // because the parser turns an unknown name into a plain predicate.
  context.datatypes = alist_entry<const Symbol*, const Datatype*>(datatype->name, datatype, context.datatypes);
}

void print_datatype(Console& console, const Datatype* datatype) {
  std::string text = "(datatype ";
  text += datatype->name->name;
  text += "\n";
  datatype->iterate([&](const Symbol* name, const Alt* alt) {
    text += "  (:";
    text += name->name;
    text += " ";
    bool first = true;
    for (const Type* t : each(alt->types)) {
      if (!first) text += " ";
      first = false;
      type_repr(text, t);
    }
    text += ")\n";
  });
  text += "  )\n";
  console << text;
}

}  // namespace ombrel
