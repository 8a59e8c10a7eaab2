/*
 * Builds a type scheme for each primitive and checks applications against fresh instances of it.
 * Control enters at type_of_primapp, which gets the scheme from lookup_primapp, instantiates it,
 * then types and unifies the arguments from left to right. Schemes have the shape (arrow result
 * params...), so the helpers here take the result before the parameters. Most schemes are written
 * with the three shared variables, while those for a varying number of fields make their own.
 * Typing %vcon also changes the context, since it numbers its label there.
 */
#include "infer/prim_types.h"

#include <initializer_list>
#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"
#include "core/lists.h"
#include "infer/type_lists.h"
#include "nodes/node.h"
#include "nodes/node_report.h"
#include "transform/datatype.h"
#include "types/parse_type.h"

namespace ombrel {

namespace {

// (arrow result params...)
const Type* arrow(const Type* result, TypeList params) { return pred(sym::arrow, cons(result, params)); }
// The result comes first: arrow({s.a, int_t}) is a function from int to 'a, and a list of one type
// is a function without parameters.
const Type* arrow(std::initializer_list<const Type*> result_and_params) {
  return pred(sym::arrow, types_of(result_and_params));
}
const Type* pred1(const Symbol* name, const Type* arg) { return pred(name, types_of({arg})); }
const Type* label_type(const Symbol* label) { return pred(label); }
// (rsum (rlabel L (pre payload) rest))
const Type* variant_sum(const Symbol* label, const Type* payload, const Type* rest) {
  return pred1(sym::rsum, rlabel(label_type(label), pred1(sym::pre, payload), rest));
}
// (rproduct (rlabel L entry rest))
const Type* record_with(const Symbol* label, const Type* entry, const Type* rest) {
  return pred1(sym::rproduct, rlabel(label_type(label), entry, rest));
}
// Does not return, so code after a failed check may read the params as having the right shape.
[[noreturn]] void bad_params(const Symbol* name) { error1("bad parameters to primop", name); }

// The items of a list-shaped params of exactly n items, or a bad-params failure.
std::vector<const Sexp*> params_list(const Symbol* name, const Sexp* params, std::size_t n) {
  if (!params->is(SexpKind::List)) bad_params(name);
  std::vector<const Sexp*> items;
  for (const Sexp* x : each(params->items)) {
    // Tested before the push, so a list that is too long fails at item n + 1 instead of being
    // walked to its end.
    if (items.size() == n) bad_params(name);
    items.push_back(x);
  }
  if (items.size() != n) bad_params(name);
  return items;
}

// The kind is checked before sym is read, because params of another shape have no symbol to give.
const Symbol* symbol_param(const Symbol* name, const Sexp* params) {
  if (!params->is(SexpKind::Symbol)) bad_params(name);
  return params->sym;
}

// The accepted range is 0 to max_primitive_arity, both ends included.
bool arity_out_of_range(std::int64_t n) { return n < 0 || n > max_primitive_arity; }

const Datatype* find_datatype(const Context& context, const Symbol* dt) {
  Maybe<const Datatype*> d = alist_lookup(context.datatypes, dt);
  if (!d) error1("lookup-primapp: no such datatype", dt);
  return *d;
}

// The params are a constructor, a field index and an arity. A nil datatype marks a polymorphic
// variant, typed from the arity alone; any other name is looked up as a declared datatype. For
// nil, index 1 and arity 3 give x1 as the result and (rsum (rlabel L (pre (product x0 x1 x2)) z))
// as the parameter.
const TypeScheme* nvget_scheme(const TypingRules& rules, const Sexp* params) {
  std::vector<const Sexp*> items = params_list(sym::nvget, params, 3);
  if (!items[0]->is(SexpKind::Constructor) || !items[1]->is(SexpKind::Int) || !items[2]->is(SexpKind::Int))
    bad_params(sym::nvget);
  const Symbol* dt = items[0]->sym;
  const Symbol* alt = items[0]->sym2;
  const std::int64_t index = items[1]->number;
  const std::int64_t n = items[2]->number;
  if (dt == sym::nil) {
    // The bound must hold before n_tvars runs, since that makes one variable per field.
    if (arity_out_of_range(n)) bad_params(sym::nvget);
    TypeList xs = n_tvars(n);
    const Type* z = new_tvar();
    // With no fields there is no payload variable to read.
    const Type* payload = n <= 1 ? car(xs) : pred(sym::product, xs);
    // The index is not tested earlier, so one past the last field fails inside nth.
    const Type* field = nth(xs, index);
    return type_scheme(cons(z, xs), arrow({field, variant_sum(alt, payload, z)}));
  }
  // The arity is not used for a declared alternative: the declaration has the fields.
  const Datatype* datatype = find_datatype(*rules.context, dt);
  const Alt* a = datatype->get(alt);
  // The scheme lists the datatype's own variables, so a field type that mentions one is renamed
  // together with the datatype term and both stay linked in the instance.
  TypeList ys = datatype->get_tvars();
  const Type* d = pred(dt, ys);
  const Type* field = nth(a->types, index);
  return type_scheme(ys, arrow({field, d}));
}

// Registration comes before the argument count is compared, so even a mismatching application numbers
// its label. A label's number is the count of entries before its own.
std::int64_t register_variant_label(const TypingRules& rules, const Symbol* label) {
  Context& context = *rules.context;
  VariantLabelIndex& index = *rules.labels;
  // The head pointer identifies the table: if something else has extended or replaced it, the
  // numbers are collected again from the whole list.
  if (index.table != context.variant_labels) {
    index.numbers.clear();
    index.count = 0;
    for (const auto& e : each(context.variant_labels)) {
      // The list runs from newest to oldest and emplace keeps what is already there, so a repeated
      // label keeps its newest number.
      index.numbers.emplace(e.key, e.value);
      ++index.count;
    }
    index.table = context.variant_labels;
  }
  if (auto it = index.numbers.find(label); it != index.numbers.end()) return it->second;
  // Numbers start at 0: with two entries in the table, a new label gets 2.
  const std::int64_t n = index.count;
  context.variant_labels = alist_entry(label, n, context.variant_labels);
  // The index follows the table it has just extended; otherwise the next call would see a
  // different head and rebuild everything.
  index.table = context.variant_labels;
  index.numbers.emplace(label, n);
  ++index.count;
  return n;
}

// The payload has the same three shapes that nvget_scheme reads: an empty product for no fields,
// the bare type for one, a product for more. Two fields give (arrow (rsum (rlabel L (pre (product
// x0 x1)) z)) x0 x1). The rest of the sum stays a variable, so the value can join a type with
// further alternatives.
const TypeScheme* vcon_scheme(const TypingRules& rules, const Sexp* params, NodeList args) {
  std::vector<const Sexp*> items = params_list(sym::vcon, params, 2);
  if (!items[0]->is(SexpKind::Symbol) || !items[1]->is(SexpKind::Int)) bad_params(sym::vcon);
  const Symbol* label = items[0]->sym;
  const std::int64_t n = items[1]->number;
  if (arity_out_of_range(n)) bad_params(sym::vcon);
  const std::int64_t number = register_variant_label(rules, label);
  // Checked here as well as by the rule, so that the scheme below is never built for a huge arity.
  if (static_cast<std::int64_t>(length(args)) != n) error1("wrong number of args to primapp", args);
  // A label without fields is exempt from the limit; with fields, number 53 is the last one
  // accepted.
  if (n > 0 && number > max_variant_label_with_fields) error1("too many variant labels", label);
  const SharedTvars& s = rules.shared;
  if (n == 1) return type_scheme(types_of({s.a, s.b}), arrow({variant_sum(label, s.a, s.b), s.a}));
  if (n == 0) return type_scheme(types_of({s.a}), arrow({variant_sum(label, pred(sym::product), s.a)}));
  const Type* z = new_tvar();
  TypeList xs = n_tvars(n);
  return type_scheme(cons(z, xs), arrow(variant_sum(label, pred(sym::product, xs), z), xs));
}

// Here sym is the datatype and sym2 the alternative, whose scheme the datatype supplies.
const TypeScheme* dtcon_scheme(const TypingRules& rules, const Sexp* params) {
  if (!params->is(SexpKind::Constructor)) bad_params(sym::dtcon);
  return find_datatype(*rules.context, params->sym)->get_alt_scheme(params->sym2);
}

// All three rules keep the rest of the record in 'b, so labels other than f pass through
// unchanged.
const TypeScheme* record_scheme(const TypingRules& rules, const Symbol* name, const Sexp* params) {
  const Symbol* f = symbol_param(name, params);
  const SharedTvars& s = rules.shared;
  // The field and the new value share 'a, so an assignment cannot change the type of the field.
  if (name == sym::rset)
    return type_scheme(types_of({s.a, s.b}),
                       arrow({type_globals().undefined_type, record_with(f, pred1(sym::pre, s.a), s.b), s.a}));
  if (name == sym::raccess)
    return type_scheme(types_of({s.a, s.b}), arrow({s.a, record_with(f, pred1(sym::pre, s.a), s.b)}));
  // %rextend: whatever the record had under f, the result has the value there.
  return type_scheme(types_of({s.a, s.b, s.c}),
                     arrow({record_with(f, pred1(sym::pre, s.c), s.b), record_with(f, s.a, s.b), s.c}));
}

}  // namespace

// Only %vcon looks at args here; for the other primitives type_of_primapp compares the counts.
// Names are compared as symbol pointers, and a name that matches no case ends in the error at the
// bottom.
const TypeScheme* lookup_primapp(const TypingRules& rules, const Symbol* name, const Sexp* params,
                                 NodeList args) {
  const SharedTvars& s = rules.shared;
  const Type* int_t = type_globals().int_type;
  const Type* undefined_t = type_globals().undefined_type;
  if (name == sym::cset)
    return type_scheme(types_of({s.a, s.b}), arrow({undefined_t, pred1(sym::buffer, s.a), int_t, s.b}));
  if (name == sym::cget) return type_scheme(types_of({s.a}), arrow({s.a, pred1(sym::buffer, s.a), int_t}));
  // The result variable is tied to no parameter, so the application fits whatever type its context
  // wants.
  if (name == sym::exit) return type_scheme(types_of({s.a, s.b}), arrow({s.a, s.b}));
  if (name == sym::callocate) {
    // The table lasts for this call, so it carries no variable name over to another application.
    // The scheme lists no generics, so variables in the element type are not renamed by
    // instantiation.
    TvarTable quoted;
    const Type* element = parse_type_star(params, quoted);
    return type_scheme(nullptr, arrow({pred1(sym::buffer, element), int_t}));
  }
  if (name == sym::nvget) return nvget_scheme(rules, params);
  if (name == sym::vcon) return vcon_scheme(rules, params, args);
  if (name == sym::dtcon) return dtcon_scheme(rules, params);
  if (name == sym::rset || name == sym::raccess || name == sym::rextend) return record_scheme(rules, name, params);
  if (name == sym::ensure_heap) return type_scheme(nullptr, arrow({undefined_t, int_t}));
  // A new record has abs as the default for its labels, while %raccess and %rset ask for pre.
  if (name == sym::rmake)
    return type_scheme(nullptr, arrow({pred1(sym::rproduct, pred1(sym::rdefault, pred(sym::abs)))}));
  if (name == sym::array_set)
    return type_scheme(types_of({s.a}), arrow({undefined_t, pred1(sym::vector, s.a), int_t, s.a}));
  if (name == sym::array_ref) return type_scheme(types_of({s.a}), arrow({s.a, pred1(sym::vector, s.a), int_t}));
  if (name == sym::make_vector)
    return type_scheme(types_of({s.a}), arrow({pred1(sym::vector, s.a), int_t, s.a}));
  if (name == sym::match_error || name == sym::fail) return type_scheme(types_of({s.a}), arrow({s.a}));
  // Both branches and the result share 'a, so the two alternatives must agree in type.
  if (name == sym::fatbar) return type_scheme(types_of({s.a}), arrow({s.a, s.a, s.a}));
  error1("lookup-primapp", name);
}

const Type* type_of_primapp(const TypingRules& rules, Node* node, TypeEnv tenv) {
  DepthGuard guard;
  const Symbol* name = node->t->name;
  const TypeScheme* scheme = lookup_primapp(rules, name, node->t->params, node->subs);
  // Unification binds in place, so it must work on this copy: binding 'a itself would affect every
  // scheme that uses it.
  const Type* t = instantiate_type_scheme(scheme->gens, scheme->type);
  if (!t->is_pred() || t->name() != sym::arrow || !t->args()) error1("type-of-primapp", name);
  const Type* result = t->args()->head;
  TypeList params = t->args()->tail;
  // Compared before any argument is typed; the loop below relies on equal lengths when it reads
  // params->head.
  if (length(params) != length(node->subs)) error1("wrong number of args to primapp", node->subs);
  // Walked side by side: the same pairs the positions give, without a scan per argument.
  NodeList args = node->subs;
  for (; args; args = args->tail, params = params->tail) {
    Node* arg = args->head;
    const Type* ta = rules.type_of_star(arg, tenv);
    // Stored before unify runs, so the node that a mismatch report lists already has its type.
    // Bindings made here are seen by the arguments that follow.
    arg->type = ta;
    rules.unify(arg, ta, params->head);
  }
  return result;
}

}  // namespace ombrel
