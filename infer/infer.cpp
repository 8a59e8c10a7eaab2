/*
 * Infers types for a program tree by unification, typing it again when a record binding was
 * generalised too freely. type_program makes a new Typer for each round; type_node_bang sends a
 * node through type_of_star to its rule and stores the answer, and the rules bind names in an
 * environment that EnvIndex makes quick to search. type_fix decides which bindings become
 * polymorphic, using valueness and the assignments found in the tree. Doubtful ones go into
 * guarded_, which generalised_records_assigned compares with field_sets_ after the whole tree is
 * typed. The round that finds no conflict resolves the stored types.
 */
#include "infer/infer.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"
#include "nodes/print.h"
#include "nodes/node_report.h"
#include "infer/case_types.h"
#include "types/resolve.h"
#include "infer/unify.h"

namespace ombrel {

namespace {

std::vector<Node*> subs_of(const Node* node) { return to_vector(node->subs); }

Node* sub_at(const std::vector<Node*>& subs, std::size_t i) {
  if (i >= subs.size()) error("list index out of range");
  return subs[i];
}

// The result comes first in an arrow's arguments: a function from int and char to string is
// arrow(string, int, char). Rules that take an arrow apart read the head as the result and the
// tail as the parameters.
const Type* arrow(const Type* result, TypeList params) { return pred(sym::arrow, cons(result, params)); }

// Null means that the node is no field assignment with a symbol for its label, so callers use the
// answer both as the test and as the label.
const Symbol* assigned_label(const Node* n) {
  if (!n->is(NodeKind::Primapp) || n->t->name != sym::rset) return nullptr;
  const Sexp* p = n->t->params;
  return p && p->is(SexpKind::Symbol) ? p->sym : nullptr;
}

// The names that the tree's assignments set, the record labels its field assignments set, and for each
// variable the labels that field assignments set through it.
struct Assignments {
  std::unordered_set<const Symbol*> names, labels;
  std::unordered_map<const Symbol*, std::vector<const Symbol*>> fields_of;
};

Assignments assignments_of(const Node* root) {
  Assignments a;
  std::unordered_set<const Node*> seen;
  std::vector<const Node*> stack{root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    // A subtree that several parents share is walked once, so its labels are not gathered again
    // for each parent.
    if (!seen.insert(n).second) continue;
    if (n->is(NodeKind::Varset)) a.names.insert(n->t->name);
    if (const Symbol* label = assigned_label(n)) {
      a.labels.insert(label);
      // Only a store whose record is directly a variable counts here. One through a call or
      // another field still enters `labels`, but no entry of fields_of.
      if (n->subs && n->subs->head->is(NodeKind::Varref)) a.fields_of[n->subs->head->t->name].push_back(label);
    }
    for (const Node* s : each(n->subs)) stack.push_back(s);
  }
  return a;
}

// A vector with items anywhere in the literal: one object that the program may store into.
bool holds_filled_vector(const Literal* literal) {
  std::vector<const Literal*> stack{literal};
  while (!stack.empty()) {
    const Literal* l = stack.back();
    stack.pop_back();
    if (l->kind == LiteralKind::Vector && l->items) return true;
    for (const Literal* i : each(l->items)) stack.push_back(i);
  }
  return false;
}

bool has_tvar(const Type* t) {
  std::unordered_set<const Type*> seen;
  std::vector<const Type*> stack{t};
  while (!stack.empty()) {
    // Each type is followed to its representative first, so a variable that unification has
    // already bound does not count as one. Marking representatives as seen keeps shared structure
    // from being walked again.
    const Type* r = type_find(stack.back());
    stack.pop_back();
    if (r->is_tvar()) return true;
    if (!seen.insert(r).second) continue;
    for (const Type* a : each(r->args())) stack.push_back(a);
  }
  return false;
}

// A record literal is a chain of %rextend down to a %rmake: its labels, and its field values where
// asked, or false when the chain ends in anything else.
bool record_literal(const Node* n, std::vector<const Symbol*>& labels,
                    std::vector<const Node*>* fields = nullptr) {
  // Labels are appended from the outermost %rextend inwards, with the value of each at the same
  // index in `fields`. On a false return both vectors may already hold part of a chain, and
  // nothing is cleared on entry, so a caller that reuses its vectors must empty them first.
  for (;;) {
    if (!n->is(NodeKind::Primapp)) return false;
    if (n->t->name == sym::rmake) return true;
    if (n->t->name != sym::rextend || !n->t->params || !n->t->params->is(SexpKind::Symbol)) return false;
    if (!n->subs || !n->subs->tail) return false;
    labels.push_back(n->t->params->sym);
    if (fields) fields->push_back(n->subs->tail->head);
    n = n->subs->head;
  }
}

// What a record type tells of the labels of the records it may be. Records are closed: one that a
// literal builds has exactly the literal's labels.
struct RowLabels {
  enum class Has { Yes, No, Unknown };
  bool record = false;  // an rproduct: else it may be any record
  std::unordered_map<const Symbol*, Has> listed;
  Has rest = Has::Unknown;
  // The labels present, by symbol index; when `exact`, every listed label is present or absent and the
  // rest are absent, so these are all a record of the type has.
  std::vector<const Symbol*> present;
  bool exact = false;

  explicit RowLabels(const Type* t) {
    const Type* r = type_find(t);
    // An early return leaves `record` and `exact` false, so may_be then accepts any literal. That
    // is the cautious answer, as it can only make a binding monomorphic.
    if (!r->is_pred(sym::rproduct) || !r->args()) return;
    auto presence = [](const Type* field) {
      const Type* f = type_find(field);
      return f->is_pred(sym::pre) ? Has::Yes : f->is_pred(sym::abs) ? Has::No : Has::Unknown;
    };
    const Type* row = type_find(r->args()->head);
    while (row->is_pred(sym::rlabel) && length(row->args()) == 3) {
      TypeList a = row->args();
      const Symbol* label = type_find(a->head)->name();
      if (!label) return;
      // emplace keeps the first presence seen for a label, so an outer entry hides an inner one of
      // the same name.
      listed.emplace(label, presence(a->tail->head));
      row = type_find(a->tail->tail->head);
    }
    // A row that ends in a variable leaves `rest` Unknown, and the type is then not exact.
    if (row->is_pred(sym::rdefault) && row->args()) rest = presence(row->args()->head);
    record = true;
    exact = rest == Has::No;
    for (const auto& [label, has] : listed) {
      if (has == Has::Yes) present.push_back(label);
      if (has == Has::Unknown) exact = false;
    }
    // Sorting puts `present` in the same form as the keys of by_labels, which an exact type is
    // looked up with.
    std::sort(present.begin(), present.end(), by_symbol_index);
  }

  // A record built with `labels` (by symbol index) may be of the type: it has every label present and
  // none absent.
  bool may_be(const std::vector<const Symbol*>& labels) const {
    // `labels` must be sorted, since it is searched by halves. With a present, b unknown and the
    // rest absent, the literals {a} and {a, b} may be of the type; {b} may not, for want of a, nor
    // {a, c}, as c is absent.
    if (!record) return true;
    for (const Symbol* label : present)
      if (!std::binary_search(labels.begin(), labels.end(), label, by_symbol_index)) return false;
    for (const Symbol* label : labels) {
      auto it = listed.find(label);
      if ((it == listed.end() ? rest : it->second) == Has::No) return false;
    }
    return true;
  }
};

}  // namespace

// ---- Environment index -------------------------------------------------------------------------------

TypeEnv EnvIndex::extend(const Symbol* name, const TypeScheme* scheme, TypeEnv env) {
  // Each indexed entry has its depth and a jump to some entry further out. The jump skips two
  // equal spans when the entry behind has them, else it goes one step. Depth 1 has no jump, and
  // depths 2 to 8 jump to depths 1, 2, 1, 4, 5, 4 and 1, so a climb takes few steps even in a long
  // environment.
  TypeEnv e = tenv_extend(name, scheme, env);
  if (env && !entries_.count(env)) return e;  // behind a foreign entry: lists only
  Entry entry{1, nullptr};
  if (env) {
    const Entry& rest = entries_.at(env);
    entry.depth = rest.depth + 1;
    entry.jump = env;
    if (rest.jump) {
      const Entry& j = entries_.at(rest.jump);
      if (j.jump && rest.depth - j.depth == j.depth - entries_.at(j.jump).depth) entry.jump = j.jump;
    }
  }
  entries_.emplace(e, entry);
  by_name_[name].push_back(e);
  return e;
}

// `env` must be indexed and `depth` must lie between 1 and its own depth. A jump is taken only
// when it does not pass the target: from depth 8 to 5, the jumps to 1 and 4 are refused at 8 and
// 7, and the one from 6 lands on 5.
TypeEnv EnvIndex::climb(TypeEnv env, std::int64_t depth) const {
  for (;;) {
    const Entry& e = entries_.at(env);
    if (e.depth == depth) return env;
    env = e.jump && entries_.at(e.jump).depth >= depth ? e.jump : env->rest;
  }
}

const TypeScheme* EnvIndex::lookup(const Symbol* name, TypeEnv env) const {
  auto here = env ? entries_.find(env) : entries_.end();
  auto bound = by_name_.find(name);
  constexpr std::size_t kManyBindings = 32;
  // The plain list walk serves environments that are not indexed and names with so many bindings
  // that testing each would cost more. It gives the same innermost binding.
  if (here == entries_.end() || bound == by_name_.end() || bound->second.size() > kManyBindings) {
    Maybe<const TypeScheme*> s = alist_lookup(env, name);
    return s ? *s : nullptr;
  }
  const TypeScheme* best = nullptr;
  std::int64_t best_depth = 0;
  for (TypeEnv c : bound->second) {
    const std::int64_t d = entries_.at(c).depth;
    // by_name_ holds bindings from all scopes, also those already left. A candidate is visible
    // only if climbing from `env` to its depth meets that very entry, and the deepest visible one
    // shadows the others.
    if (d <= here->second.depth && d > best_depth && climb(env, d) == c) {
      best = c->value;
      best_depth = d;
    }
  }
  return best;
}

// ---- Typer -------------------------------------------------------------------------------------------

Typer::Typer(Console& console, Context& context, const Node* root, AltSchemeOf alt_scheme,
             std::unordered_set<const Symbol*> kept_monomorphic)
    : primitive_tvars{new_tvar(), new_tvar(), new_tvar()},
      console_(console),
      context_(context),
      alt_scheme_(alt_scheme),
      kept_monomorphic_(std::move(kept_monomorphic)),
      rules_{&context,
             {primitive_tvars[0], primitive_tvars[1], primitive_tvars[2]},
             [this](Node* n, TypeEnv tenv) { return type_of_star(n, tenv); },
             [this](Node* n, const Type* a, const Type* b) { unify(console_, n, a, b); }} {
  // The whole tree is searched before any typing, because an assignment may come after the binding
  // whose generalisation it forbids.
  Assignments a = assignments_of(root);
  assigned_ = std::move(a.names);
  assigned_labels_ = std::move(a.labels);
  fields_assigned_through_ = std::move(a.fields_of);
}

TypeEnv Typer::bind(const Symbol* name, const TypeScheme* scheme, TypeEnv env) {
  return env_index_.extend(name, scheme, env);
}

TypeEnv Typer::bind_generalised(const Symbol* name, const TypeScheme* scheme, TypeEnv env) {
  TypeEnv e = env_index_.extend(name, scheme, env);
  // The entry is also noted in generalised_, which type_fix hands to build_type_scheme when it
  // makes later schemes. Monomorphic bindings go through bind and are not noted.
  generalised_.note(e, env);
  return e;
}

const Type* Typer::instance_of(const Symbol* name, TypeEnv tenv) {
  const TypeScheme* s = env_index_.lookup(name, tenv);
  if (!s) error1("apply-tenv: unbound variable", name);
  // Each use gets its own instance, so two uses of a polymorphic name do not constrain each other.
  return instantiate_type_scheme(s->gens, s->type);
}

// type_of_star only returns the type of the node it is given, so rules type their sub-nodes
// through this wrapper to have the field filled.
const Type* Typer::type_node_bang(Node* node, TypeEnv tenv) {
  DepthGuard guard;
  const Type* t = type_of_star(node, tenv);
  node->type = t;
  return t;
}

const Type* Typer::type_of_star(Node* node, TypeEnv tenv) {
  switch (node->kind()) {
    case NodeKind::Literal:
      return type_literal_node(node, tenv);
    case NodeKind::Cexp:
      return type_cexp(node, tenv);
    case NodeKind::Varref:
      return instance_of(node->t->name, tenv);
    case NodeKind::Varset:
      return type_varset(node, tenv);
    case NodeKind::Conditional:
      return type_conditional(node, tenv);
    case NodeKind::Sequence:
      return type_sequence(node, tenv);
    case NodeKind::Function:
      return type_function(node, tenv);
    case NodeKind::Call:
      return type_call(node, tenv);
    case NodeKind::Let:
      return type_let(node, tenv);
    case NodeKind::Fix:
      return type_fix(node, tenv);
    case NodeKind::Primapp: {
      const Type* t = type_of_primapp(rules_, node, tenv);
      // The record's type is kept unresolved on purpose: generalised_records_assigned reads it
      // after the whole tree is typed, when later unifications have added what they know of its
      // labels.
      if (const Symbol* label = assigned_label(node)) field_sets_.emplace_back(label, node->subs->head->type);
      return t;
    }
    case NodeKind::Nvcase:
      return type_of_nvcase(rules_, node, tenv);
    default:
      break;
  }
  pp_node(console_, node);
  error1("typing NYI", node);
}

// ---- Literals ----------------------------------------------------------------------------------------

const Type* Typer::type_literal_node(Node* node, TypeEnv tenv) {
  const Literal* literal = node->t->literal;
  if (!holds_filled_vector(literal)) return type_of_literal(literal, node, tenv);
  // Nodes with the same id stand for one vector object, so they must share the element variable.
  // With separate variables, one copy could be used at int and another at string although both
  // reach the same storage.
  if (auto it = vector_literal_types_.find(node->id); it != vector_literal_types_.end()) return it->second;
  const Type* t = type_of_literal(literal, node, tenv);
  // A ground type needs no sharing, and a fresh typing of a copy gives it again.
  if (has_tvar(t)) {
    vector_literal_types_.emplace(node->id, t);
    pin_type(t);
  }
  return t;
}

const Type* Typer::type_of_literal(const Literal* literal, Node* node, TypeEnv tenv) {
  DepthGuard guard;
  const TypeGlobals& g = type_globals();
  switch (literal->kind) {
    case LiteralKind::String:
      return g.string_type;
    case LiteralKind::Int:
      return g.int_type;
    case LiteralKind::Char:
      return g.char_type;
    case LiteralKind::Undefined:
      return g.undefined_type;
    case LiteralKind::Symbol:
      return g.symbol_type;
    case LiteralKind::Constructor:
      return type_constructor(literal, node, tenv);
    case LiteralKind::Vector: {
      // One variable stands for all the elements, so they must agree. An empty vector leaves it
      // free for later uses to settle.
      const Type* t = new_tvar();
      for (const Literal* e : each(literal->items)) unify(console_, node, t, type_of_literal(e, node, tenv));
      return pred(sym::vector, cons(t, TypeList{nullptr}));
    }
  }
  error("type-of-literal");
}

const Type* Typer::type_constructor(const Literal* literal, Node* node, TypeEnv tenv) {
  const Datatype* dt = alist_get(context_.datatypes, literal->sym, "no such datatype");
  const TypeScheme* s = alt_scheme_(dt, literal->alt);
  const Type* inst = instantiate_type_scheme(s->gens, s->type);
  if (!inst->is_pred(sym::arrow) || !inst->args()) error1("strange constructor scheme", inst);
  // The count comes from the scheme: extra argument literals are not looked at.
  LiteralList args = literal->items;
  for (const Type* param : each(inst->args()->tail)) {
    if (!args) error("list index out of range");
    unify(console_, node, type_of_literal(args->head, node, tenv), param);
    args = args->tail;
  }
  return inst->args()->head;
}

// ---- Leaf rules --------------------------------------------------------------------------------------

const Type* Typer::type_cexp(Node* node, TypeEnv tenv) {
  const Type* t = instantiate_type_scheme(node->t->tvars, node->t->sig);
  // A signature that is no arrow is the type of the whole expression, and the sub-nodes are then
  // not typed.
  if (!t->is_pred(sym::arrow)) return t;
  const std::vector<Node*> subs = subs_of(node);
  // The arrow's arguments include the result, so two sub-nodes need three arguments.
  if (length(t->args()) != subs.size() + 1) error1("wrong number of args to cexp", node);
  std::vector<const Type*> args;
  for (Node* s : subs) args.push_back(type_node_bang(s, tenv));
  std::size_t i = 0;
  // Only the parameters go through unraw; the result type is returned as the signature gives it.
  for (const Type* param : each(t->args()->tail)) unify(console_, node, unraw(param), args[i++]);
  return t->args()->head;
}

const Type* Typer::type_varset(Node* node, TypeEnv tenv) {
  // type_fix never generalises a name that is assigned, and the other binding forms are
  // monomorphic. The instance is therefore the variable's own type, and unifying it with the new
  // value binds all its uses.
  const Type* tv = instance_of(node->t->name, tenv);
  if (!node->subs) error("car");
  const Type* tx = type_node_bang(node->subs->head, tenv);
  unify(console_, node, tv, tx);
  return type_globals().undefined_type;
}

// ---- Control forms, functions and calls ------------------------------------------------------------

const Type* Typer::type_conditional(Node* node, TypeEnv tenv) {
  std::vector<const Type*> ts;
  for (Node* s : each(node->subs)) ts.push_back(type_node_bang(s, tenv));
  if (ts.size() != 3) error1("malformed conditional", node);
  unify(console_, node, ts[0], type_globals().bool_type);
  unify(console_, node, ts[1], ts[2]);
  return ts[2];
}

const Type* Typer::type_sequence(Node* node, TypeEnv tenv) {
  if (!node->subs) error("empty sequence?");
  const Type* last = nullptr;
  for (Node* s : each(node->subs)) last = type_node_bang(s, tenv);
  return last;
}

const Type* Typer::type_function(Node* node, TypeEnv tenv) {
  ListBuilder<const Type*> params;
  TypeEnv env = tenv;
  for (const Symbol* formal : each(node->t->names)) {
    // Formals are monomorphic within the body. Each gets a fresh variable, which the body's uses
    // narrow and which then becomes a parameter of the arrow.
    const Type* w = new_tvar();
    params.push(w);
    env = bind(formal, mono_scheme(w), env);
  }
  if (!node->subs) error("car");
  const Type* tb = type_node_bang(node->subs->head, env);
  return arrow(tb, params.finish());
}

const Type* Typer::type_call(Node* node, TypeEnv tenv) {
  ListBuilder<const Type*> ts;
  for (Node* s : each(node->subs)) ts.push(type_node_bang(s, tenv));
  TypeList all = ts.finish();
  if (!all) error("empty call?");
  const Type* r = new_tvar();
  // The first sub-node is the function. Calling f with an int and a char unifies the type of f
  // with arrow(r, int, char), so a wrong number of arguments shows up as a type error too.
  unify(console_, node, all->head, arrow(r, all->tail));
  return r;
}

// ---- Bindings ----------------------------------------------------------------------------------------

const Type* Typer::type_let(Node* node, TypeEnv tenv) {
  const std::vector<Node*> subs = subs_of(node);
  TypeEnv env = tenv;
  std::size_t i = 0;
  for (const Symbol* name : each(node->t->names)) {
    // Inits are typed in sequence, each seeing the names bound before it but not its own. No
    // generalisation happens here; after the loop `i` is the index of the body.
    const Type* t = type_node_bang(sub_at(subs, i++), env);
    env = bind(name, mono_scheme(t), env);
  }
  return type_node_bang(sub_at(subs, i), env);
}

const std::pair<std::int64_t, std::int64_t>* Typer::component_of(const Symbol* name) {
  if (!components_indexed_) {
    // The index is built at the first request and not renewed, so the component list must stay as
    // it is while this Typer lives.
    components_indexed_ = true;
    std::int64_t c = 0;
    for (List<const Symbol*> component : each(context_.components)) {
      std::int64_t p = 0;
      // A name's first place counts: later ones would find it placed already.
      for (const Symbol* s : each(component)) components_.emplace(s, std::pair{c, p++});
      ++c;
    }
  }
  auto it = components_.find(name);
  return it == components_.end() ? nullptr : &it->second;
}

// Bindings are typed group by group, so that a group sees the finished, perhaps polymorphic,
// schemes of the groups before it. Within its own group a name is monomorphic.
const Type* Typer::type_fix(Node* node, TypeEnv tenv) {
  const std::vector<const Symbol*> names = to_vector(node->t->names);
  const std::size_t n = names.size();

  // A name bound twice ends the run before anything is typed.
  TreeMap<const Symbol*, std::int64_t> table(symbol_index_lt);
  for (std::size_t i = 0; i < n; ++i) table.add(names[i], static_cast<std::int64_t>(i));

  // Groups in the order of the component list; within one, by descending place in its component; the
  // names that no component lists form the last group, in the order of the names.
  struct Placed {
    std::int64_t component, place;
    std::size_t position;
  };
  std::vector<Placed> placed;
  std::vector<std::size_t> leftover;
  for (std::size_t i = 0; i < n; ++i) {
    if (const auto* where = component_of(names[i])) {
      placed.push_back({where->first, where->second, i});
    } else {
      leftover.push_back(i);
    }
  }
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.component != b.component ? a.component < b.component : a.place > b.place;
  });
  // `order` maps a new index to a position in the node. For components (a b) and (c) and the names
  // c, a, b, x, it becomes 2, 1, 0, 3, that is b, a, c, x, and group_ends becomes 2, 3, 4.
  std::vector<std::size_t> order;
  std::vector<std::size_t> group_ends;  // one past each group's last new index
  for (std::size_t k = 0; k < placed.size(); ++k) {
    order.push_back(placed[k].position);
    if (k + 1 == placed.size() || placed[k + 1].component != placed[k].component) group_ends.push_back(order.size());
  }
  if (!leftover.empty()) {
    order.insert(order.end(), leftover.begin(), leftover.end());
    group_ends.push_back(order.size());
  }

  const std::vector<Node*> subs = subs_of(node);
  std::vector<Node*> inits;
  for (std::size_t p : order) inits.push_back(sub_at(subs, p));
  Node* body = sub_at(subs, n);
  // From here `tvars`, `inits` and `kept` go by the new index k, while `names` still goes by
  // position and is reached through order[k].
  std::vector<const Type*> tvars;
  for (std::size_t k = 0; k < n; ++k) tvars.push_back(new_tvar());
  std::vector<const Type*> kept(n);

  TypeEnv current = tenv;
  std::size_t begin = 0;
  for (std::size_t end : group_ends) {
    TypeEnv group_env = current;
    for (std::size_t k = begin; k < end; ++k) group_env = bind(names[order[k]], mono_scheme(tvars[k]), group_env);
    for (std::size_t k = begin; k < end; ++k) {
      const Type* t = type_node_bang(inits[k], group_env);
      unify(console_, inits[k], t, tvars[k]);
      kept[k] = apply_subst(t);
    }
    // Schemes wait until all inits of the group are typed, because a later init can still narrow
    // the variables of an earlier one.
    for (std::size_t k = begin; k < end; ++k) {
      const Symbol* name = names[order[k]];
      // An assignment would change only one instance of a polymorphic variable, and so would a store
      // into an object the init made.
      Valueness v = assigned_.count(name) || kept_monomorphic_.count(name) ? Valueness::NotValue
                                                                          : valueness(inits[k]);
      // Assigning through the name to a label of its own literal rules out generalisation now and
      // spares another round.
      if (v == Valueness::ValueUnlessAssigned && field_assigned_through(name, inits[k])) v = Valueness::NotValue;
      if (v == Valueness::NotValue) {
        current = bind(name, mono_scheme(apply_subst(kept[k])), current);
        continue;
      }
      const TypeScheme* s = build_type_scheme(kept[k], current, &generalised_);
      // A scheme that generalises no variable gives all uses the same type anyway, so an
      // assignment cannot harm it and it needs no later check.
      if (v == Valueness::ValueUnlessAssigned && s->gens) guarded_.emplace_back(name, inits[k]);
      current = bind_generalised(name, s, current);
    }
    begin = end;
  }
  return type_node_bang(body, current);
}

// ---- Values ------------------------------------------------------------------------------------------

Typer::Valueness Typer::valueness(const Node* init, std::vector<const Node*>* records) {
  // Asked for `records`, the walk neither reads nor fills the cache, because a cached answer would
  // hide the record nodes to be gathered.
  if (!records)
    if (auto it = valueness_.find(init); it != valueness_.end()) return it->second;
  Valueness result = Valueness::Value;
  std::vector<const Node*> stack{init};
  std::vector<const Symbol*> labels;
  std::vector<const Node*> fields;
  while (!stack.empty() && result != Valueness::NotValue) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n != init && !records) {
      // An inner fix's inits were judged when it was typed.
      if (auto it = valueness_.find(n); it != valueness_.end()) {
        // std::max keeps the worst answer found so far, so the enumerators must rank from Value
        // through ValueUnlessAssigned to NotValue.
        result = std::max(result, it->second);
        continue;
      }
    }
    switch (n->kind()) {
      case NodeKind::Varref:
      // Evaluating a function expression only makes a closure. Its body does not run yet, so it is
      // not walked.
      case NodeKind::Function:
        break;
      case NodeKind::Literal:
        if (holds_filled_vector(n->t->literal)) result = Valueness::NotValue;
        break;
      case NodeKind::Let:
      case NodeKind::Fix:
        // A closure in the init may hold on to such a variable, and all instances of the binding
        // would then share its one storage place.
        for (const Symbol* name : each(n->t->names))
          if (assigned_.count(name)) result = Valueness::NotValue;
        for (const Node* s : each(n->subs)) stack.push_back(s);
        break;
      case NodeKind::Primapp: {
        const Symbol* p = n->t->name;
        if (p == sym::dtcon || p == sym::vcon) {
          for (const Node* s : each(n->subs)) stack.push_back(s);
          break;
        }
        labels.clear();
        fields.clear();
        // The whole %rextend chain is judged as one record, so its inner links are not put on the
        // stack, only its field values. An empty %rmake is a value by itself.
        if (p != sym::rmake && !(p == sym::rextend && record_literal(n, labels, &fields))) {
          result = Valueness::NotValue;
          break;
        }
        // One assigned label is enough to make the record doubtful, and stopping there lists it in
        // `records` once.
        for (const Symbol* label : labels) {
          if (!assigned_labels_.count(label)) continue;
          result = std::max(result, Valueness::ValueUnlessAssigned);
          if (records) records->push_back(n);
          break;
        }
        stack.insert(stack.end(), fields.begin(), fields.end());
        break;
      }
      default:
        result = Valueness::NotValue;
        break;
    }
  }
  if (!records) valueness_.emplace(init, result);
  return result;
}

// The second typing would find it: an assignment through the name reaches the record its init is.
bool Typer::field_assigned_through(const Symbol* name, const Node* init) const {
  auto it = fields_assigned_through_.find(name);
  if (it == fields_assigned_through_.end()) return false;
  std::vector<const Symbol*> labels;
  // This catches only an init that is the literal itself. A record deeper inside, such as in the
  // body of a let, is left to generalised_records_assigned.
  if (!record_literal(init, labels)) return false;
  for (const Symbol* label : it->second)
    if (std::find(labels.begin(), labels.end(), label) != labels.end()) return true;
  return false;
}

// Call this after the whole tree is typed, since field_sets_ and the types in it are complete only
// then. The answer holds the names of the guarded bindings that some field assignment may reach,
// and is empty when the typing can stand.
std::vector<const Symbol*> Typer::generalised_records_assigned() {
  // Each guarded binding's record literals by their labels, sorted by symbol index: an assignment whose
  // record type gives the labels exactly reaches those literals alone.
  auto by_indexes = [](const std::vector<const Symbol*>& a, const std::vector<const Symbol*>& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), by_symbol_index);
  };
  std::map<std::vector<const Symbol*>, std::vector<std::size_t>, decltype(by_indexes)> by_labels(by_indexes);
  std::vector<const Symbol*> labels;
  for (std::size_t i = 0; i < guarded_.size(); ++i) {
    std::vector<const Node*> records;
    valueness(guarded_[i].second, &records);
    for (const Node* record : records) {
      labels.clear();
      record_literal(record, labels);
      std::sort(labels.begin(), labels.end(), by_symbol_index);
      // A literal that extends the same label twice has it once in the key, so the key can equal
      // the distinct labels of a row type.
      labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
      by_labels[labels].push_back(i);
    }
  }
  std::vector<bool> hit(guarded_.size());
  for (const auto& [label, type] : field_sets_) {
    const RowLabels row(type);
    // An exact type needs a single lookup: with a and b present and the rest absent, only literals
    // with the key {a, b} are hit. A literal {a, b, c} cannot be the record assigned.
    if (row.exact) {
      if (auto it = by_labels.find(row.present); it != by_labels.end())
        for (std::size_t i : it->second) hit[i] = true;
      continue;
    }
    // With an inexact type, each set of labels is tried. It is hit when it contains the assigned
    // label and the type does not exclude it.
    for (const auto& [literal_labels, bindings] : by_labels)
      if (std::binary_search(literal_labels.begin(), literal_labels.end(), label, by_symbol_index) &&
          row.may_be(literal_labels))
        for (std::size_t i : bindings) hit[i] = true;
  }
  std::vector<const Symbol*> reached;
  for (std::size_t i = 0; i < guarded_.size(); ++i)
    if (hit[i]) reached.push_back(guarded_[i].first);
  return reached;
}

// ---- The end of typing -------------------------------------------------------------------------------

void Typer::apply_subst_to_program(Node* node) {
  DepthGuard guard;
  node->type = apply_subst(node->type);
  for (Node* s : each(node->subs)) apply_subst_to_program(s);
}

void type_program(Console& console, Context& context, Node* root, AltSchemeOf alt_scheme) {
  // A record whose field some assignment sets was generalised on the hope that no assignment reaches
  // it; where one may, the tree is typed again with that binding monomorphic. Each round keeps one more
  // name at least, so the rounds end.
  const auto labels_before = context.variant_labels;
  std::unordered_set<const Symbol*> kept_monomorphic;
  for (;;) {
    // A new Typer starts with empty caches, environment index and field sets, so nothing judged
    // under the earlier set of names carries over. The types stored in the nodes are overwritten
    // by the new round.
    Typer typer(console, context, root, alt_scheme, kept_monomorphic);
    typer.type_node_bang(root, nullptr);
    const std::vector<const Symbol*> reached = typer.generalised_records_assigned();
    if (reached.empty()) {
      SharedResolution shared;
      // Types are resolved only in the accepted round, after the last unification, so no node
      // keeps a variable that a later step would have bound.
      root->type = apply_subst(root->type);
      for (Node* s : each(root->subs)) typer.apply_subst_to_program(s);
      return;
    }
    // Names are kept by symbol, so each fix binding of such a name becomes monomorphic in the next
    // round.
    kept_monomorphic.insert(reached.begin(), reached.end());
    // The abandoned round may have changed these labels, so they are put back and the next round
    // starts as the first did.
    context.variant_labels = labels_before;
  }
}

}  // namespace ombrel
