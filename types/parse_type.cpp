/*
 * Turns a written type, held as an S-expression, into type objects by recursive descent. The kind
 * of the expression picks the path: a symbol gives a base type or a predicate without arguments, a
 * record gives a row inside a product, and a list gives a quoted variable, an arrow or an applied
 * predicate. Nested types go back through the same entry point and share the caller's variable
 * table, which keeps what earlier calls added to it.
 */
#include "types/parse_type.h"

#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"

namespace ombrel {

namespace {

class TypeParser {
 public:
  // Reads the current type globals, so these must exist before a parser is made.
  TypeParser(const Sexp* whole, TvarTable& tvars)
      : whole_(whole), tvars_(tvars), base_types_(type_globals().base_type_table) {}

  const Type* parse(const Sexp* s) {
    DepthGuard guard;
    switch (s->kind) {
      case SexpKind::Symbol: {
        // The table has no entry for bool, so a written bool becomes a new predicate instead of
        // the shared object.
        Maybe<const Type*> base = alist_lookup(base_types_, s->sym);
        return base ? *base : pred(s->sym);
      }
      case SexpKind::Record:
        return pred(sym::rproduct, cons(parse_field_list(s->fields), TypeList{nullptr}));
      case SexpKind::List:
        return parse_list(s->items);
      default:
        error1("bad type", whole_);
    }
  }

 private:
  const Type* parse_list(SexpList l) {
    // Tested before the arrow scan, so a quoted `->` is a variable of that name and not an arrow
    // type.
    if (l && l->head->is_symbol(sym::quote)) {
      SexpList rest = l->tail;
      if (!rest || rest->tail || !rest->head->is(SexpKind::Symbol)) error1("malformed type?", rest);
      const Symbol* name = rest->head->sym;
      if (Maybe<const Type*> v = tvars_.lookup(name)) return *v;
      const Type* v = new_tvar();
      // Recorded at once, so the next use of the same quoted name finds this variable.
      tvars_.add(name, v);
      return v;
    }
    if (arrow_type_p(l)) return parse_arrow(l);
    if (!l || !l->head->is(SexpKind::Symbol)) error1("malformed predicate", l);
    ListBuilder<const Type*> args;
    for (SexpList a = l->tail; a; a = a->tail) args.push(parse(a->head));
    return pred(l->head->sym, args.finish());
  }

  static bool arrow_type_p(SexpList l) {
    for (; l; l = l->tail)
      if (l->head->is_symbol(sym::to)) return true;
    return false;
  }

  // Only a `->` second to last ends the scan; any other `->` is an argument type like any symbol.
  const Type* parse_arrow(SexpList l) {
    ListBuilder<const Type*> params;
    for (SexpList e = l; e; e = e->tail) {
      // For (int char -> string) the parameters gathered are int and char, and the result is
      // (arrow string int char). With nothing before the `->` the arrow holds its result alone;
      // with nothing after it the scan runs out and the run ends.
      if (e->head->is_symbol(sym::to) && e->tail && !e->tail->tail) {
        const Type* result = parse(e->tail->head);
        return pred(sym::arrow, cons(result, params.finish()));
      }
      params.push(parse(e->head));
    }
    error1("bad arrow type", l);
  }

  // The row is built from its end, once every field's value has been parsed in written order.
  const Type* parse_field_list(FieldList fields) {
    std::vector<std::pair<const Type*, const Type*>> entries;  // label, field type
    const Type* row = nullptr;
    for (FieldList f = fields; f; f = f->tail) {
      // Only a last field named `...` opens the row, and its value is not parsed. Anywhere else
      // the name is an ordinary label.
      if (f->head->name == sym::ellipsis && !f->tail) {
        row = new_tvar();
        break;
      }
      const Type* label = pred(f->head->name);
      entries.emplace_back(label, parse(f->head->value));
    }
    if (!row) row = pred(sym::rdefault, cons(pred(sym::abs), TypeList{nullptr}));
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      row = rlabel(it->first, pred(sym::pre, cons(it->second, TypeList{nullptr})), row);
    return row;
  }

  const Sexp* whole_;
  TvarTable& tvars_;
  Alist<const Symbol*, const Type*> base_types_;
};

}  // namespace

const Type* parse_type_star(const Sexp* t, TvarTable& tvars) { return TypeParser(t, tvars).parse(t); }

}  // namespace ombrel
