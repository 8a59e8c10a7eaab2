/*
 * Types both forms of variant case by unification, with type_of_nvcase choosing the rule from the
 * datatype name. Sub-nodes are typed through the callbacks in TypingRules, and each answer is
 * stored in its sub-node, then unified with what the case needs. The polymorphic rule gathers a
 * row from the alternatives first and types the value last against the finished sum. The datatype
 * rule types the value first and unifies it with an instance of the declared scheme before any
 * body.
 */
#include "infer/case_types.h"

#include "core/depth_guard.h"
#include "core/fatal.h"
#include "core/lists.h"
#include "infer/type_lists.h"
#include "nodes/node.h"
#include "nodes/node_report.h"
#include "transform/datatype.h"

namespace ombrel {

namespace {

template <class T>
T next_of(List<T>& l) {
  if (!l) error("list index out of range");
  T x = l->head;
  l = l->tail;
  return x;
}

// A negative count would never end the making of payload variables, and a huge one would exhaust memory
// first; both are refused before the case makes anything.
void check_arities(List<const Symbol*> labels, List<std::int64_t> arities) {
  // The walk ends with the shorter list, so a missing arity passes here and fails later in
  // next_of.
  for (; labels && arities; labels = labels->tail, arities = arities->tail)
    if (arities->head < 0 || arities->head > max_primitive_arity) error1("negative arity in case", labels->head);
}

const Type* type_of_pvcase(const TypingRules& rules, Node* node, TypeEnv tenv) {
  NodeList subs = node->subs;
  if (!subs || !subs->tail) error1("malformed pvcase", node);
  Node* value = subs->head;
  Node* else_ = subs->tail->head;
  NodeList bodies = subs->tail->tail;
  List<const Symbol*> labels = node->t->names;
  List<std::int64_t> arities = node->t->arities;
  check_arities(labels, arities);

  const Type* r = new_tvar();
  const bool closed = match_error_app_p(else_);
  // A closed row marks all further labels absent, so the value can hold the listed alternatives
  // only. An open row ends in a variable, which unification can still extend with other labels.
  const Type* row = closed ? pred(sym::rdefault, types_of({pred(sym::abs)})) : new_tvar();
  // Walked side by side, one alternative at a time; a list that ends early fails where nth would.
  for (List<const Symbol*> l = labels; l; l = l->tail) {
    Node* body = next_of(bodies);
    const Symbol* label = l->head;
    const std::int64_t a = next_of(arities);
    TypeList xs = n_tvars(a);
    // A single argument is carried bare. Other counts are wrapped: arity 0 gives a product of no
    // types, arity 2 a product of two variables.
    const Type* payload = a == 1 ? car(xs) : pred(sym::product, xs);
    row = rlabel(pred(label), pred(sym::pre, types_of({payload})), row);
    const Type* t = rules.type_of_star(body, tenv);
    body->type = t;
    rules.unify(body, r, t);
  }
  if (!closed) {
    const Type* t = rules.type_of_star(else_, tenv);
    else_->type = t;
    rules.unify(else_, r, t);
  }
  const Type* sum = pred(sym::rsum, types_of({row}));
  const Type* t = rules.type_of_star(value, tenv);
  value->type = t;
  rules.unify(value, sum, t);
  return r;
}

const Type* type_of_dtcase(const TypingRules& rules, Node* node, TypeEnv tenv) {
  const Datatype* datatype = alist_get(rules.context->datatypes, node->t->name, "no such datatype");
  NodeList subs = node->subs;
  Node* value = nth(subs, 0);
  Node* else_ = nth(subs, 1);
  NodeList bodies = cdr(cdr(subs));

  const Type* tv = rules.type_of_star(value, tenv);
  value->type = tv;
  const TypeScheme* scheme = datatype->get_scheme();
  const Type* r = new_tvar();
  const Type* d = scheme->gens ? instantiate_type_scheme(scheme->gens, scheme->type) : scheme->type;
  rules.unify(node, tv, d);
  for (Node* body : each(bodies)) {
    const Type* t = rules.type_of_star(body, tenv);
    body->type = t;
    rules.unify(body, r, t);
  }
  // Here the else is typed even when it is a match failure, unlike in type_of_pvcase.
  const Type* t = rules.type_of_star(else_, tenv);
  else_->type = t;
  rules.unify(else_, r, t);
  return r;
}

}  // namespace

bool match_error_app_p(const Node* node) { return node->is(NodeKind::Primapp) && node->t->name == sym::match_error; }

const Type* type_of_nvcase(const TypingRules& rules, Node* node, TypeEnv tenv) {
  DepthGuard guard;
  if (node->t->name != sym::nil) return type_of_dtcase(rules, node, tenv);
  return type_of_pvcase(rules, node, tenv);
}

}  // namespace ombrel
