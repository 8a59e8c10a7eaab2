/*
 * Expands a program into the smaller set of forms that later passes read. For a program of several
 * forms, go first records macros and datatypes in the context, then gathers definitions into one
 * fix around the remaining expressions, and finally wraps a constructor function for each datatype
 * alternative around the result. expand is the recursive centre: maybe_expand picks a special
 * form, a macro or a plain call, and the handlers check operand shapes, expand the parts and
 * rebuild the form. Some results pass through expand a second time, so handlers must accept the
 * forms that they produce.
 */
#include "transform/transformer.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"
#include "core/run.h"
#include "front/macro.h"
#include "front/sexp_equal.h"
#include "front/sexp_print.h"
#include "state/globals.h"
#include "transform/datatype.h"
#include "transform/match.h"
#include "transform/pattern.h"

namespace ombrel {

namespace {

const Sexp* S(const Symbol* s) { return sexp_symbol(s); }

// Ends the recursion of the template below: L(a, b) becomes cons(a, cons(b, nullptr)).
SexpList L() { return nullptr; }
template <class... R>
SexpList L(const Sexp* first, R... rest) {
  return cons(first, L(rest...));
}

// (head . rest) as a new list form.
const Sexp* form(const Symbol* head, SexpList rest) { return sexp_list(cons(S(head), rest)); }

// The number of elements, counted no further than `limit`.
std::int64_t count_upto(SexpList l, std::int64_t limit) {
  // A caller that needs exactly n elements passes at least n + 1, so that a longer list is told
  // apart without being walked to its end. expand_function and expand_cexp pass 2 to ask for at
  // least two.
  std::int64_t n = 0;
  for (; l && n < limit; l = l->tail) ++n;
  return n;
}

// A symbol, or an attribute chain x.a.b over one: evaluating it twice reads the same thing, and its
// expansion is itself.
bool plain_object_p(const Sexp* obj) {
  while (obj->is(SexpKind::Attribute)) obj = obj->object;
  return obj->is(SexpKind::Symbol);
}

// A clause whose head is a non-empty list led by a constructor reference.
bool alternative_clause_p(const Sexp* clause) {
  if (!clause->is(SexpKind::List) || !clause->items) return false;
  const Sexp* head = clause->items->head;
  return head->is(SexpKind::List) && head->items && head->items->head->is(SexpKind::Constructor);
}

}  // namespace

SpecialFormTable make_special_form_table() {
  const Pair<const Symbol*, Expander> entries[] = {
      {sym::if_, Expander::expand_if},
      {sym::set_bang, Expander::expand_set_bang},
      {sym::begin, Expander::expand_begin},
      {sym::lambda, Expander::expand_lambda},
      {sym::function, Expander::expand_function},
      {sym::vcase, Expander::expand_vcase},
      {sym::let_splat, Expander::expand_let_star},
      {sym::match, Expander::expand_match},
      {sym::cinclude, Expander::expand_cinclude},
      {sym::cverbatim, Expander::expand_cverbatim},
      {sym::nvcase, Expander::expand_nvcase},
      {sym::cexp, Expander::expand_cexp},
  };
  ListBuilder<Pair<const Symbol*, Expander>> table;
  for (const auto& e : entries) table.push(e);
  return table.finish();
}

// Compares symbol pointers, not spellings, so the head must be the same Symbol object as the
// table's key. No entry means that the head is not a special form.
std::optional<Expander> special_form_lookup(SpecialFormTable table, const Symbol* head) {
  for (const auto& entry : each(table))
    if (entry.first == head) return entry.second;
  return std::nullopt;
}

// ---- Entry and program assembly ------------------------------------------------------------------------

const Sexp* Transformer::go(const Sexp* program) {
  if (!program->is(SexpKind::List)) error1("unexpected s-expression in transformer:", program);
  // Every symbol so far was read from the program or is static: the match variables made from here on
  // pass over their names.
  globals().program_symbol_count = Session::current().symbols.counter();
  SexpList forms = program->items;
  const Sexp* body;
  if (!forms) {
    body = sexp_list(nullptr);
  } else if (!forms->tail) {
    // A lone form goes straight to expand, without the collection of declarations and definitions.
    body = expand(forms->head);
  } else {
    // Declarations are taken out first, so a macro or datatype may be used in a form that stands
    // before its declaration.
    body = find_definitions(find_declarations(forms));
  }
  // Done last, when the datatypes are known. The constructor functions are built in expanded form
  // and do not go through expand.
  return wrap_with_constructors(body);
}

const Sexp* Transformer::wrap_definitions(DefinitionList definitions, SexpList expressions) {
  // A second binding of a name would never be found (references find the first), so it is refused
  // before anything is expanded.
  std::unordered_set<const Symbol*> seen;
  for (const Definition& d : each(definitions))
    if (!seen.insert(d.first).second) error1("duplicate definition", d.first);

  ListBuilder<const Sexp*> names, inits;
  for (const Definition& d : each(definitions)) {
    names.push(S(d.first));
    inits.push(expand(d.second));
  }
  // A single expression loses its begin here. With no expressions at all, expand_begin ends the
  // run with its empty BEGIN error, so a body needs something after its definitions.
  const Sexp* body = expand(form(sym::begin, expressions));
  return wrap_fix(names.finish(), inits.finish(), body);
}

// names and inits are parallel lists: the nth init belongs to the nth name. Without names the body
// is returned as it is, so no empty fix is made.
const Sexp* Transformer::wrap_fix(SexpList names, SexpList inits, const Sexp* body) {
  if (!names) return body;
  return form(sym::fix, L(sexp_list(names), sexp_list(inits), body));
}

// ---- Declarations --------------------------------------------------------------------------------------

SexpList Transformer::find_declarations(SexpList forms) {
  // Forms that are not declarations keep their order, which later becomes the order of the
  // definitions and of the expressions in the begin.
  ListBuilder<const Sexp*> rest;
  for (const Sexp* f : each(forms)) {
    if (f->is(SexpKind::List) && f->items && f->items->head->is(SexpKind::Symbol)) {
      const Symbol* head = f->items->head->sym;
      if (head == sym::defmacro) {
        declare_macro(f->items->tail);
        continue;
      }
      if (head == sym::datatype) {
        declare_datatype(context_, f->items->tail);
        continue;
      }
    }
    rest.push(f);
  }
  return rest.finish();
}

void Transformer::declare_macro(SexpList operands) {
  if (!operands || !operands->head->is(SexpKind::Symbol)) error1("malformed macro definition:", operands);
  const Symbol* name = operands->head->sym;
  ListBuilder<const MacroClause*> clauses;
  // Clauses are read three items at a time: pattern, arrow, template. For `p -> t q -> u` the
  // first step makes the clause (p, t) and leaves l at q. The check needs all three items, since
  // the advance at the end steps over them.
  for (SexpList l = operands->tail; l;) {
    if (!l->tail || !l->tail->head->is_symbol(sym::to) || !l->tail->tail)
      error1("malformed macro definition:", l);
    clauses.push(macro_clause(l->head, l->tail->tail->head));
    l = l->tail->tail->tail;
  }
  context_.macros = alist_entry<const Symbol*, const Macro*>(name, make_macro(name, clauses.finish()), context_.macros);
}

// ---- Expansion dispatch --------------------------------------------------------------------------------

const Sexp* Transformer::expand(const Sexp* x) {
  // Nested forms recurse through here, so the guard counts the nesting depth of the program.
  DepthGuard guard;
  switch (x->kind) {
    case SexpKind::List:
      return maybe_expand(x->items);
    case SexpKind::Vector:
      return sexp_vector(expand_all(x->items));
    case SexpKind::Record: {
      ListBuilder<const Field*> fields;
      for (const Field* f : each(x->fields)) fields.push(expand_field(f));
      return sexp_record(fields.finish());
    }
    case SexpKind::Attribute:
      // The object is code and is expanded; the attribute name is kept as it is.
      return sexp_attribute(expand(x->object), x->sym);
    default:
      return x;
  }
}

const Field* Transformer::expand_field(const Field* f) { return field_t(f->name, expand(f->value)); }

SexpList Transformer::expand_all(SexpList l) {
  ListBuilder<const Sexp*> out;
  for (const Sexp* x : each(l)) out.push(expand(x));
  return out.finish();
}

// The order of the tests decides what a head means: special forms come before macros, so a macro
// named like a special form is not reached, and macros come before quote and plain calls.
const Sexp* Transformer::maybe_expand(SexpList l) {
  if (!l) return sexp_list(nullptr);
  const Sexp* h = l->head;
  SexpList r = l->tail;
  if (h->is(SexpKind::Symbol)) {
    if (std::optional<Expander> e = special_form_lookup(special_forms_, h->sym)) return dispatch(*e, r);
    // The macro is given the whole form, head included, and expand as a callback.
    if (Maybe<const Macro*> m = alist_lookup(context_.macros, h->sym))
      return (*m)->apply_and_expand(sexp_list(l), [this](const Sexp* s) { return expand(s); });
    // Quoted data are not code: (quote d) stays as written.
    if (h->sym == sym::quote && r && !r->tail) return sexp_list(l);
    // A symbol head needs no expansion of its own, so just the operands are expanded.
    return sexp_list(cons(h, expand_all(r)));
  }
  // Matches a head of the form (method name object). The count comes before the deeper reads, so
  // that the second and third elements are known to exist.
  if (h->is(SexpKind::List) && count_upto(h->items, 4) == 3 && h->items->head->is_symbol(sym::method) &&
      h->items->tail->head->is(SexpKind::Symbol))
    return expand_method_call(h->items->tail->head, h->items->tail->tail->head, r);
  return sexp_list(expand_all(l));
}

// ((obj.o).n obj a ...): the method record's field n called with the object first.
const Sexp* Transformer::expand_method_call(const Sexp* name, const Sexp* object, SexpList operands) {
  // The object appears twice in the result, which is harmless for a plain one. With x as the
  // object, ((method n x) 1) becomes ((x.o).n x 1).
  if (plain_object_p(object))
    return sexp_list(cons(sexp_attribute(sexp_attribute(object, sym::o), name->sym), cons(object, expand_all(operands))));
  // Any other object is computed once, into a variable of its own, and expanded like every operand.
  const Symbol* t = new_match_var();
  const Sexp* object2 = expand(object);
  SexpList operands2 = expand_all(operands);
  const Sexp* call = sexp_list(cons(sexp_attribute(sexp_attribute(S(t), sym::o), name->sym), cons(S(t), operands2)));
  // With the object (f), ((method n (f)) 1) becomes a let-splat that binds t to the expanded (f)
  // around ((t.o).n t 1). The parts are expanded already, so the form is returned directly.
  return form(sym::let_splat, L(sexp_list(L(sexp_list(L(S(t), object2)))), call));
}

const Sexp* Transformer::dispatch(Expander expander, SexpList operands) {
  switch (expander) {
    case Expander::expand_if: return expand_if(operands);
    case Expander::expand_set_bang: return expand_set_bang(operands);
    case Expander::expand_begin: return expand_begin(operands);
    case Expander::expand_lambda: return expand_lambda(operands);
    case Expander::expand_function: return expand_function(operands);
    case Expander::expand_vcase: return expand_vcase(operands);
    case Expander::expand_let_star: return expand_let_star(operands);
    case Expander::expand_match: return expand_match(operands);
    case Expander::expand_cinclude: return expand_cinclude(operands);
    case Expander::expand_cverbatim: return expand_cverbatim(operands);
    case Expander::expand_nvcase: return expand_nvcase(operands);
    case Expander::expand_cexp: return expand_cexp(operands);
  }
  // Reached just for a value that matches none of the enumerators handled above.
  error("Why, sometimes I've believed as many as six impossible things before breakfast.");
}

// ---- Definition collection -----------------------------------------------------------------------------

const Sexp* Transformer::find_definitions(SexpList forms) {
  DepthGuard guard;
  ListBuilder<Definition> definitions;
  ListBuilder<const Sexp*> expressions;
  for (const Sexp* f : each(forms)) {
    if (!(f->is(SexpKind::List) && f->items && f->items->head->is_symbol(sym::define))) {
      expressions.push(f);
      continue;
    }
    SexpList ops = f->items->tail;
    if (!ops) error1("malformed <define>", ops);
    const Sexp* first = ops->head;
    if (first->is(SexpKind::Symbol)) {
      const Symbol* name = first->sym;
      SexpList rest = ops->tail;
      // An arrow anywhere after the name selects the clause form, as in (define f p -> b);
      // otherwise exactly one initial value must follow the name.
      if (member_p<const Sexp*>(S(sym::to), rest, sexp_eq)) {
        refuse_items_after_last_rule("define", rest);
        // No match variables are supplied, so the ones that compile_pattern returns become the
        // formals of the function.
        auto compiled = compile_pattern(context_, [this](const Sexp* s) { return expand(s); }, nullptr, rest);
        ListBuilder<const Sexp*> vars;
        for (const Symbol* v : each(compiled.first)) vars.push(S(v));
        const Sexp* body = expand(compiled.second);
        definitions.push({name, form(sym::function, L(S(name), sexp_list(vars.finish()), body))});
      } else if (rest && !rest->tail) {
        // Stored as written; wrap_definitions expands it after checking for duplicate names.
        definitions.push({name, rest->head});
      } else {
        error1("malformed definition", name);
      }
    } else if (first->is(SexpKind::List) && first->items && first->items->head->is(SexpKind::Symbol)) {
      const Symbol* name = first->items->head->sym;
      // (define (f a b) e) becomes (function f (a b) e). The body is expanded here and again when
      // wrap_definitions expands the function form, so the output of expansion must be valid input
      // to expand.
      const Sexp* body = find_definitions(ops->tail);
      definitions.push({name, form(sym::function, L(S(name), sexp_list(first->items->tail), body))});
    } else {
      error1("malformed <define>", ops);
    }
  }
  return wrap_definitions(definitions.finish(), expressions.finish());
}

// ---- Core special forms --------------------------------------------------------------------------------

const Sexp* Transformer::expand_if(SexpList operands) {
  const std::int64_t n = count_upto(operands, 4);
  if (n != 2 && n != 3) error1("malformed <if>", operands);
  const Sexp* test = expand(operands->head);
  const Sexp* then = expand(operands->tail->head);
  // A missing else branch is filled with the undefined value, so the resulting if has three
  // operands either way.
  const Sexp* otherwise = n == 3 ? expand(operands->tail->tail->head) : sexp_undefined();
  return form(sym::if_, L(test, then, otherwise));
}

const Sexp* Transformer::expand_set_bang(SexpList operands) {
  if (count_upto(operands, 3) != 2) error1("malformed set!", operands);
  const Sexp* target = operands->head;
  const Sexp* value = operands->tail->head;
  if (target->is(SexpKind::Symbol)) return form(sym::set_bang, L(target, expand(value)));
  // An attribute target becomes an rset with the attribute name first: (set! x.f v) gives (rset f
  // x v).
  if (target->is(SexpKind::Attribute)) {
    const Sexp* object = expand(target->object);
    return form(sym::rset, L(S(target->sym), object, expand(value)));
  }
  // An array_ref target has three operands. The first is copied unexpanded, while the vector, the
  // index and the new value are expanded in that order.
  if (target->is(SexpKind::List) && target->items && target->items->head->is_symbol(sym::array_ref) &&
      count_upto(target->items->tail, 4) == 3) {
    SexpList parts = target->items->tail;
    const Sexp* vector = expand(parts->tail->head);
    const Sexp* index = expand(parts->tail->tail->head);
    return form(sym::array_set, L(parts->head, vector, index, expand(value)));
  }
  error1("malformed set!", operands);
}

const Sexp* Transformer::expand_begin(SexpList operands) {
  if (!operands) error("empty BEGIN");
  // One expression needs no sequencing, so the begin is dropped.
  if (!operands->tail) return expand(operands->head);
  return form(sym::begin, expand_all(operands));
}

const Sexp* Transformer::expand_let_star(SexpList operands) {
  if (!operands || !operands->head->is(SexpKind::List)) error1("malformed LET-SPLAT", operands);
  ListBuilder<const Sexp*> bindings;
  for (const Sexp* b : each(operands->head->items)) {
    if (!b->is(SexpKind::List) || count_upto(b->items, 3) != 2) error1("malformed binding in LET-SPLAT", b);
    // Just the initial value is expanded; the bound name is copied as written.
    bindings.push(sexp_list(L(b->items->head, expand(b->items->tail->head))));
  }
  const Sexp* body = find_definitions(operands->tail);
  return form(sym::let_splat, L(sexp_list(bindings.finish()), body));
}

const Sexp* Transformer::expand_lambda(SexpList operands) {
  if (!operands) error1("malformed LAMBDA", operands);
  const Sexp* body = find_definitions(operands->tail);
  // An anonymous function gets the symbol lambda in the name position, so that it has the same
  // three-part shape as a named one. The formals are not expanded.
  return exp_function(S(sym::lambda), operands->head, body);
}

const Sexp* Transformer::expand_function(SexpList operands) {
  if (count_upto(operands, 2) != 2) error1("malformed FUNCTION", operands);
  // Whatever follows the name and formals is the body. A function form built by exp_function
  // therefore fits this handler when it is expanded again.
  const Sexp* body = find_definitions(operands->tail->tail);
  return exp_function(operands->head, operands->tail->head, body);
}

const Sexp* Transformer::exp_function(const Sexp* name, const Sexp* formals, const Sexp* body) {
  return form(sym::function, L(name, formals, body));
}

// Builds (nvget (constructor index arity) variable), which reads one field of a variant. The index
// counts from zero, and expand_vcase_star passes the number of fields in the clause as the arity.
const Sexp* Transformer::make_nvget(const Symbol* datatype, const Symbol* alternative, std::int64_t index,
                                    std::int64_t arity, const Symbol* variable) {
  const Sexp* params = sexp_list(L(sexp_constructor(datatype, alternative), sexp_int(index), sexp_int(arity)));
  return form(sym::nvget, L(params, S(variable)));
}

// ---- Variant cases -------------------------------------------------------------------------------------

const Sexp* Transformer::expand_vcase(SexpList operands) {
  if (!operands || !operands->head->is(SexpKind::Symbol)) error1("expand-vcase", operands);
  // Clauses are lists, so a symbol in second place shows that a datatype was named: (vcase t v
  // ...) against (vcase v ...). Without one, nil stands in its place.
  if (operands->tail && operands->tail->head->is(SexpKind::Symbol))
    return expand_vcase_star(operands->head->sym, operands->tail->head->sym, operands->tail->tail);
  return expand_vcase_star(sym::nil, operands->head->sym, operands->tail);
}

const Sexp* Transformer::expand_vcase_star(const Symbol* datatype, const Symbol* value, SexpList clauses) {
  // split-alts: the three lists grow at the front, so they end in reverse clause order.
  List<const Symbol*> names = nullptr;
  List<SexpList> field_lists = nullptr;
  SexpList bodies = nullptr;
  const Sexp* else_body = nullptr;
  for (SexpList l = clauses; l; l = l->tail) {
    const Sexp* clause = l->head;
    if (alternative_clause_p(clause)) {
      const Sexp* head = clause->items->head;
      const Sexp* body = expand(form(sym::begin, clause->items->tail));
      names = cons(head->items->head->sym2, names);
      field_lists = cons(head->items->tail, field_lists);
      bodies = cons(body, bodies);
      continue;
    }
    // An else clause is accepted just as the last one; an earlier else falls through to the error
    // below.
    if (clause->is(SexpKind::List) && clause->items && clause->items->head->is_symbol(sym::else_) && !l->tail) {
      else_body = expand(form(sym::begin, clause->items->tail));
      break;
    }
    // The offending clause is printed before the run ends, because the error itself shows the list
    // from that clause on.
    pp(console_, 0, clause);
    error1("split-alts", l);
  }

  // Two clauses of one alternative could make the case look complete while another alternative is
  // missing; the later passes compare counts, not names.
  std::unordered_set<const Symbol*> seen;
  // Reversed back to clause order, so the second occurrence in the source is the one found.
  for (const Symbol* n : each(reverse(names)))
    if (!seen.insert(n).second) error1("repeated alternative in vcase", n);

  ListBuilder<const Sexp*> alt_names, arities, forms;
  // The three lists advance together, so a name stays with its fields and body. They are read as
  // they were built, so clauses A, B give the alternatives (B A), with arities and bodies in the
  // same order.
  for (; names; names = names->tail, field_lists = field_lists->tail, bodies = bodies->tail) {
    const std::int64_t arity = static_cast<std::int64_t>(length(field_lists->head));
    ListBuilder<const Sexp*> bindings;
    std::int64_t j = 0;
    for (const Sexp* field : each(field_lists->head)) {
      // An underscore field gets no binding, but j still advances. With the fields _ y, just y is
      // bound, to index 1 of arity 2.
      if (!field->is_symbol(sym::underscore))
        bindings.push(sexp_list(L(field, make_nvget(datatype, names->head, j, arity, value))));
      ++j;
    }
    const Sexp* alt_form = bindings.empty() ? bodies->head : form(sym::let, L(sexp_list(bindings.finish()), bodies->head));
    alt_names.push(S(names->head));
    arities.push(sexp_int(arity));
    forms.push(alt_form);
  }
  // The let wrapped around a body is not in the special form table, so the finished alternatives
  // must go through expand. The bodies were expanded already and pass through a second time.
  SexpList expanded = expand_all(forms.finish());
  // Without an else clause the shared match error form is used, unexpanded, as the fallback.
  const Sexp* otherwise = else_body ? expand(else_body) : globals().match_error_form;
  return form(sym::nvcase, L(S(datatype), S(value), sexp_list(alt_names.finish()), sexp_list(arities.finish()),
                             sexp_list(expanded), otherwise));
}

// ---- Match expressions ---------------------------------------------------------------------------------

namespace {

// Which symbol subjects get a match variable of their own. A column's variable pattern binds its
// subject with a pair that the pairs of the later columns wrap, so a variable of a later column of the
// same rule, at any depth, spelt like that subject would take the later column's value in its place.
// The rules' patterns are read here without their bodies; only symbols that exist are compared, so a
// match without such a spelling keeps its names and counters.
std::vector<bool> captured_subjects(const std::vector<const Sexp*>& subjects, SexpList items) {
  const std::size_t n = subjects.size();
  std::vector<bool> captured(n, false);
  bool open = false;
  // The last subject has no later column that could capture it, so it is left out. If no earlier
  // subject is a symbol, the patterns need not be parsed at all.
  for (std::size_t i = 0; i + 1 < n; ++i) open = open || subjects[i]->is(SexpKind::Symbol);
  if (!open) return captured;
  std::vector<const Sexp*> patterns;
  std::vector<const Symbol*> names;
  std::unordered_set<const Symbol*> later;
  // The rule parser's split; the bodies are passed over unexpanded.
  split_rules(
      items, [&](const Sexp* item) { patterns.push_back(item); },
      [&](const Sexp*) {
        later.clear();
        // Columns are walked from right to left, so later holds the names bound to the right of
        // column i. The smaller of the two sizes keeps both indexes in range when a rule has too
        // few or too many patterns.
        for (std::size_t i = std::min(patterns.size(), n); i-- > 0;) {
          const Pattern* p = kind(patterns[i]);
          const Sexp* subject = subjects[i];
          // For `match x y with a x -> ...`, column 1 puts x into later. Column 0 then has the
          // subject x under the variable a, so captured[0] is set. One such rule is enough to mark
          // the subject for the whole match.
          if (subject->is(SexpKind::Symbol) && p->kind == PatternKind::Variable && p->sym != sym::underscore &&
              later.count(subject->sym))
            captured[i] = true;
          // Added after the test, so a column's own names do not count against its subject.
          names.clear();
          pattern_variables(p, names);
          later.insert(names.begin(), names.end());
        }
        // The next rule starts again at column 0.
        patterns.clear();
      });
  return captured;
}

}  // namespace

const Sexp* Transformer::expand_match(SexpList operands) {
  std::vector<const Sexp*> subjects;
  SexpList l = operands;
  for (;; l = l->tail) {
    if (!l) error1("malformed match expression", operands);
    if (l->head->is_symbol(sym::with)) break;
    subjects.push_back(l->head);
  }
  // Checked before any compiling, since the rule parser would drop such items.
  refuse_items_after_last_rule("match", l->tail);
  const std::vector<bool> captured = captured_subjects(subjects, l->tail);
  List<const Symbol*> vars = nullptr;
  SexpList bindings = nullptr;
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    const Sexp* e = subjects[i];
    // A symbol that no later column captures can be tested directly. Any other subject is bound to
    // a fresh match variable, so the compiled tests can mention it repeatedly while its expression
    // appears once.
    if (e->is(SexpKind::Symbol) && !captured[i]) {
      vars = cons(e->sym, vars);
    } else {
      const Symbol* m = new_match_var();
      vars = cons(m, vars);
      bindings = cons(sexp_list(L(S(m), e)), bindings);
    }
  }
  // vars was built from the front, so it is reversed to line up with the pattern columns. The
  // variable names are already known here, so just the code half of the result is used.
  const Sexp* code =
      compile_pattern(context_, [this](const Sexp* s) { return expand(s); }, reverse(vars), l->tail).second;
  if (!bindings) return expand(code);
  // The subjects in the bindings are still as written; this call expands them together with the
  // compiled code.
  return expand(form(sym::let, L(sexp_list(bindings), code)));
}

// ---- C-level forms -------------------------------------------------------------------------------------

const Sexp* Transformer::expand_cinclude(SexpList operands) {
  if (count_upto(operands, 2) != 1 || !operands->head->is(SexpKind::String)) error1("malformed <cinclude>", operands);
  // Added at the front, so the list holds the latest include first.
  context_.c_includes = cons(operands->head->text, context_.c_includes);
  // Built directly, because expand_begin refuses an empty begin.
  return form(sym::begin, nullptr);
}

const Sexp* Transformer::expand_cverbatim(SexpList operands) {
  if (count_upto(operands, 2) != 1 || !operands->head->is(SexpKind::String))
    error1("malformed <cverbatim>", operands);
  context_.c_verbatims = cons(operands->head->text, context_.c_verbatims);
  return form(sym::begin, nullptr);
}

const Sexp* Transformer::expand_cexp(SexpList operands) {
  if (count_upto(operands, 2) != 2) error1("malformed %%cexp", operands);
  // The first two operands are copied as written; the arguments after them are ordinary code and
  // are expanded.
  return form(sym::cexp, cons(operands->head, cons(operands->tail->head, expand_all(operands->tail->tail))));
}

// The operands are left alone because expand_vcase_star has already expanded the parts that are
// code. The lists of names and arities inside would otherwise be taken for calls.
const Sexp* Transformer::expand_nvcase(SexpList operands) { return form(sym::nvcase, operands); }

// ---- Constructor functions -----------------------------------------------------------------------------

const Sexp* Transformer::wrap_with_constructors(const Sexp* program) {
  SexpList names = nullptr;
  SexpList functions = nullptr;
  alist_iterate(
      [&](const Symbol*, const Datatype* datatype) {
        datatype->iterate([&](const Symbol* alt_name, const Alt* alt) {
          // The alternative pair of a datatype t gives the function name t:pair, the same spelling
          // that make_constructor uses for the function itself.
          const Symbol* name = intern(std::string(datatype->name->name) + ":" + std::string(alt_name->name));
          // Both lists grow at the front in the same step, which keeps each name aligned with its
          // function for wrap_fix. With no datatypes both stay empty and the program comes back
          // unchanged.
          names = cons(S(name), names);
          functions = cons(make_constructor(datatype->name, alt_name, alt->arity), functions);
        });
      },
      context_.datatypes);
  return wrap_fix(names, functions, program);
}

const Sexp* Transformer::make_constructor(const Symbol* datatype, const Symbol* alternative, std::int64_t arity) {
  ListBuilder<const Sexp*> formals;
  for (std::int64_t i = 0; i != arity; ++i) formals.push(S(intern(std::string("arg") + std::string(int_to_string(i)))));
  // One list serves as both the formals and the arguments of dtcon. For t:pair with arity 2 the
  // result is a function t:pair with formals (arg0 arg1), whose body applies dtcon to the
  // constructor, arg0 and arg1.
  SexpList args = formals.finish();
  const Symbol* name = intern(std::string(datatype->name) + ":" + std::string(alternative->name));
  const Sexp* body = sexp_list(cons(S(sym::dtcon), cons(sexp_constructor(datatype, alternative), args)));
  return form(sym::function, L(S(name), sexp_list(args), body));
}

const Sexp* transform_program(Console& console, Context& context, SpecialFormTable special_forms,
                              const Sexp* program) {
  Transformer transformer(console, context, special_forms);
  return transformer.go(program);
}

}  // namespace ombrel
