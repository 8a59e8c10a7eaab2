/*
 * Replaces calls in a tree by renamed copies of the called function's body, changing the tree in
 * place. inline_functions sets the node budget and marks the call cycles, then inline_ walks from
 * the root, stacking the bindings of each fix it enters. At a call, decide resolves the name and
 * weighs its counts, flags and size; on yes, inline_application sorts the arguments, renames a
 * copy and substitutes into it. The copy's new binders must get their variable records before
 * inline_ walks the copy in turn, since later decisions read those records. The known-function
 * stack, the multipliers and the round's context are shared by the whole walk.
 */
#include "analysis/inline.h"

#include <algorithm>

#include "analysis/graph.h"
#include "nodes/node_report.h"
#include "analysis/scoped_names.h"
#include "analysis/var_info.h"
#include "core/depth_guard.h"
#include "state/globals.h"

namespace ombrel {

namespace {

bool has_vflag(const VarInfo* v, int bit) { return (v->flags & (std::int64_t{1} << bit)) != 0; }

std::string suffix_of(std::int64_t n) { return "_i" + std::string(int_to_string(n)); }

// The names a body binds, in the order the renaming meets them.
void collect_binders(const Node* node, std::vector<const Symbol*>& out) {
  // draw_free tests a suffix against all the names gathered here, so a binder missed here could be
  // renamed to a name that is already bound.
  DepthGuard guard;
  if (node->is(NodeKind::Let) || node->is(NodeKind::Fix)) {
    for (const Symbol* s : each(node->t->names)) out.push_back(s);
  } else if (node->is(NodeKind::Function)) {
    out.push_back(node->t->name);
    for (const Symbol* s : each(node->t->names)) out.push_back(s);
  }
  for (const Node* sub : each(node->subs)) collect_binders(sub, out);
}

// One application's copying: the suffix, the old names bound around the node being copied, and the new
// name of each old one, made when its binder is met, which is where the text was first interned.
class Renamer {
 public:
  explicit Renamer(const std::string& suffix) : suffix_(suffix) {}

  // Each old name has one new name per application: with suffix "_i3", every x bound in the body
  // becomes the same symbol, so an inner x still shadows an outer one after renaming.
  const Symbol* append_suffix(const Symbol* name) {
    auto [it, added] = new_names_.try_emplace(name, nullptr);
    if (added) it->second = intern_suffixed(name, suffix_);
    return it->second;
  }

  Node* rename(Node* node) {
    DepthGuard guard;
    // Literals return before make_node, so they draw no node id and cost nothing from the budget.
    if (node->is(NodeKind::Literal)) return node;
    // The copy holds the old subs until the renamed ones replace them below. The original body is
    // left unchanged, so the function can be copied again for its next call.
    Node* copy = make_node(node->t, node->subs);
    copy->flags = node->flags;
    copy->type = node->type;
    const NodeT* t = node->t;
    List<const Symbol*> bound_here = nullptr;
    switch (t->kind) {
      case NodeKind::Let:
      case NodeKind::Fix: {
        ListBuilder<const Symbol*> names;
        for (const Symbol* s : each(t->names)) names.push(get_new_name(s, bound_here));
        copy->t = t->is(NodeKind::Let) ? node_let(names.finish()) : node_fix(names.finish());
        break;
      }
      case NodeKind::Function: {
        const Symbol* name = get_new_name(t->name, bound_here);
        ListBuilder<const Symbol*> formals;
        for (const Symbol* s : each(t->names)) formals.push(get_new_name(s, bound_here));
        copy->t = node_function(name, formals.finish());
        break;
      }
      case NodeKind::Varref:
        // A name no enclosing binder of the body has bound is free here: a formal or an outer
        // variable. It keeps its name, and substitute later finds the formals by it.
        if (bound_.in(t->name)) copy->t = node_varref(append_suffix(t->name));
        break;
      case NodeKind::Varset:
        if (bound_.in(t->name)) copy->t = node_varset(append_suffix(t->name));
        break;
      default:
        break;
    }
    // Pushed before the subs are copied and popped with the same list after them, so a sibling
    // node does not see these names as bound.
    bound_.push(bound_here);
    ListBuilder<Node*> subs;
    for (Node* sub : each(node->subs)) subs.push(rename(sub));
    copy->subs = subs.finish();
    bound_.pop(bound_here);
    return copy;
  }

 private:
  // The new name; the old one counts as bound for the subs of the node being copied.
  const Symbol* get_new_name(const Symbol* name, List<const Symbol*>& bound_here) {
    const Symbol* s = append_suffix(name);
    bound_here = cons(name, bound_here);
    return s;
  }

  // A reference: the caller's string must outlive the Renamer.
  const std::string& suffix_;
  ScopedNames bound_;
  std::unordered_map<const Symbol*, const Symbol*> new_names_;
};

// Rewrites a tree in place from name to node. A replacement is put in as it is, not copied, so an
// argument referenced twice stands at two places. It is not itself looked up again: with x to y
// and y to z, a reference of x becomes y.
struct Substituter {
  std::unordered_map<const Symbol*, Node*> pairs;

  Node* lookup(const Symbol* name) const {
    auto it = pairs.find(name);
    return it == pairs.end() ? nullptr : it->second;
  }

  Node* walk(Node* node) const {
    DepthGuard guard;
    Node* result = node;
    if (node->is(NodeKind::Varref)) {
      if (Node* found = lookup(node->t->name)) result = found;
    } else if (node->is(NodeKind::Varset)) {
      if (Node* found = lookup(node->t->name)) {
        if (!node->subs) error("car");
        // The replacement must be a varref here. classify sees to that by let-binding every
        // assigned formal, so its pair leads to the new let's name.
        result = make_node(node_varset(varref_to_name(found->t)), cons(node->subs->head, NodeList{nullptr}));
      }
    }
    result->subs = map_subs([this](Node* sub) { return walk(sub); }, result->subs);
    return result;
  }
};

// Raises the count of names in `fresh` alone; an assignment to an outer variable was counted
// before and must not count twice.
void count_sets(const Node* node, const std::unordered_map<const Symbol*, VarInfo*>& fresh) {
  DepthGuard guard;
  if (node->is(NodeKind::Varset)) {
    auto it = fresh.find(node->t->name);
    if (it != fresh.end()) ++it->second->sets;
  }
  for (const Node* sub : each(node->subs)) count_sets(sub, fresh);
}

void collect_new_binders(Node* node, Context& context, std::unordered_map<const Symbol*, VarInfo*>& fresh) {
  DepthGuard guard;
  auto add = [&](const Symbol* name) {
    // A name that has a record keeps it and stays out of `fresh`, so its counts are not touched.
    if (context.var_info && context.var_info->find(name)) return;
    add_var(name, context);
    fresh.emplace(name, vars_get_var(context, name));
  };
  const NodeT* t = node->t;
  if (t->is(NodeKind::Function)) {
    for (const Symbol* f : each(t->names)) add(f);
    add(t->name);
  } else if (t->is(NodeKind::Let) || t->is(NodeKind::Fix)) {
    for (const Symbol* n : each(t->names)) add(n);
  }
  for (Node* sub : each(node->subs)) collect_new_binders(sub, context, fresh);
}

}  // namespace

Inliner::Inliner(Context& context, std::int64_t budget)
    : context_(context),
      budget_(budget),
      first_id_(globals().node_id_counter.get()),
      application_counter_(make_counter(0)),
      let_argument_counter_(make_counter(0)) {}

// Copies, new lets and argument references all draw node ids, and nothing else the round does runs
// while the inliner walks.
bool Inliner::within_budget() const { return globals().node_id_counter.get() - first_id_ < budget_; }

// Follows plain varref inits: if f is bound to g and g to a function, f gives that function. If f
// and g are bound to each other, the third step meets f again and gives nothing. The node found
// can be of another kind than a function, which the caller must check.
Maybe<Node*> Inliner::follow_aliases(const Symbol* name) const {
  std::vector<const Symbol*> met;
  for (;;) {
    for (const Symbol* m : met)
      if (m == name) return {};
    met.push_back(name);
    if (assigned(name)) return {};
    Node* found = known(name);
    if (!found) return {};
    if (!found->is(NodeKind::Varref)) return found;
    name = found->t->name;
  }
}

Node* Inliner::known(const Symbol* name) const {
  // Symbols indexed past the end of the table have not been bound by a fix in this walk.
  const auto i = static_cast<std::size_t>(name->index);
  if (i >= newest_known_.size() || newest_known_[i] < 0) return nullptr;
  return known_[static_cast<std::size_t>(newest_known_[i])].init;
}

// Counted at the round's start, and for a copy's binders when the copy is made.
bool Inliner::assigned(const Symbol* name) const {
  // A name without a record counts as unassigned.
  const VarInfo* v = context_.var_info ? context_.var_info->find(name) : nullptr;
  return v && v->sets > 0;
}

void Inliner::set_call_cycles(List<List<const Symbol*>> cycles) {
  for (List<const Symbol*> cycle : each(cycles))
    for (const Symbol* name : each(cycle)) {
      const auto i = static_cast<std::size_t>(name->index);
      if (i >= on_call_cycle_.size()) on_call_cycle_.resize(i + 1, false);
      on_call_cycle_[i] = true;
    }
}

// With 2 calls and a multiplier of 3 the result is 6.
std::int64_t Inliner::get_fun_calls(const Symbol* name, std::int64_t calls) const {
  const auto i = static_cast<std::size_t>(name->index);
  return i < multipliers_.size() && multipliers_[i] != 0 ? calls * multipliers_[i] : calls;
}

// Passes a function's call count on to the names it depends on. If f is called 3 times and its set
// holds g, g's one call counts as 3, so g loses the size exemption for functions called once.
// Without a graph, or without an entry for the name, nothing is recorded.
void Inliner::set_multiplier(const Symbol* name, std::int64_t calls) {
  if (!context_.dependency_graph) return;
  Maybe<SymbolSet*> deps = context_.dependency_graph->lookup(name);
  if (!deps) return;
  (*deps)->iterate([&](const Symbol* y) {
    const auto i = static_cast<std::size_t>(y->index);
    if (i >= multipliers_.size()) multipliers_.resize(i + 1, 0);
    if (multipliers_[i] == 0) multipliers_[i] = calls;
  });
}

// The decision for a call of the name f, in its order; on yes, *fun is the function to copy.
bool Inliner::decide(const Symbol* f, Node** fun) {
  Maybe<Node*> r = follow_aliases(f);
  if (!r) return false;
  *fun = *r;
  // Flags and counts are those of the called name f, even when f is an alias; kind and size are
  // those of the function it leads to.
  VarInfo* var = vars_get_var(context_, f);
  const bool escaping = has_vflag(var, vflag_escapes);
  const bool recursive = has_vflag(var, vflag_recursive);
  const std::int64_t c = get_fun_calls(f, var->calls);
  if (!(*fun)->is(NodeKind::Function)) return false;
  if (!f->name.empty() && f->name[0] == '^') return false;
  // Binders made by copying have a call count of 0, so calls of a fix function bound inside a copy
  // stay calls for the rest of this walk.
  if (c <= 0) return false;
  // A function over the size limit is still copied when this is its single call and it does not
  // escape.
  if ((*fun)->size > inline_size_limit && !(c == 1 && !escaping)) return false;
  if (recursive) return false;
  const auto index = static_cast<std::size_t>(f->index);
  if (index < on_call_cycle_.size() && on_call_cycle_[index]) return false;
  // Functions that call each other would be copied into each other's copies without end.
  auto walking = copying_.find(*fun);
  if (walking != copying_.end() && walking->second > 0) return false;
  if (!within_budget()) return false;
  // Reached after every refusal, so a call that stays a call passes on no multiplier.
  if (c > 1) set_multiplier(f, c);
  return true;
}

// The arguments arrive unwalked and are walked as part of the result, while `fun` is marked as
// being copied. In f(f(1)) the inner call becomes the init of the new let and is not inlined in
// this walk.
Node* Inliner::inline_call(Node* fun, NodeList args) {
  Node* n = inline_application(fun, args);
  // Must come before the walk: classify reads the assignment counts of the copy's binders.
  add_vars_of_copy(n);
  ++copying_[fun];
  Node* result = inline_(n);
  --copying_[fun];
  return result;
}

Node* Inliner::inline_(Node* node) {
  DepthGuard guard;
  const NodeT* t = node->t;
  const std::size_t known_before = known_.size();
  if (t->is(NodeKind::Fix)) {
    // Inits come first among the subs, in the order of the names. All are entered before any sub
    // is walked, so the inits and the body see every name of the fix.
    NodeList sub = node->subs;
    for (const Symbol* name : each(t->names)) {
      if (!sub) error("list index out of range");
      const auto i = static_cast<std::size_t>(name->index);
      if (i >= newest_known_.size()) newest_known_.resize(i + 1, -1);
      known_.push_back({sub->head, newest_known_[i], name});
      newest_known_[i] = static_cast<std::int64_t>(known_.size() - 1);
      sub = sub->tail;
    }
  } else if (t->is(NodeKind::Call)) {
    if (!node->subs) error("Why, sometimes I've believed as many as six impossible things before breakfast.");
    Node* op = node->subs->head;
    if (op->is(NodeKind::Varref)) {
      Node* fun = nullptr;
      // Returning here skips the unwinding below, which is sound because a fix alone pushes
      // entries and this node is a call.
      if (decide(op->t->name, &fun)) return inline_call(fun, node->subs->tail);
    } else if (op->is(NodeKind::Function) && within_budget()) {
      return inline_call(op, node->subs->tail);
    }
  }
  node->subs = map_subs([this](Node* sub) { return inline_(sub); }, node->subs);
  // Undone newest first. If f had entry 0 outside and entry 2 here, popping entry 2 makes 0 the
  // newest again.
  while (known_.size() > known_before) {
    const Known& k = known_.back();
    newest_known_[static_cast<std::size_t>(k.name->index)] = k.shadowed;
    known_.pop_back();
  }
  return node;
}

bool Inliner::bound_already(const Symbol* name, std::int64_t n) const {
  // A null symbol means the suffixed name was not found, so it counts as free.
  const Symbol* s = find_suffixed(name, suffix_of(n));
  return s && context_.var_info && context_.var_info->find(s);
}

// A clashing number is used up, not returned to the counter: if 4 is drawn and x_i4 already has a
// record, the next draw is tried.
std::int64_t Inliner::draw_free(Counter* counter, const std::vector<const Symbol*>& names) const {
  for (;;) {
    const std::int64_t n = counter->inc();
    bool clash = false;
    for (const Symbol* s : names)
      if (bound_already(s, n)) {
        clash = true;
        break;
      }
    if (!clash) return n;
  }
}

Node* Inliner::rename(Node* body, const std::string& suffix) {
  Renamer renamer(suffix);
  return renamer.rename(body);
}

Node* Inliner::substitute(Node* node, const SubstitutionList& pairs) {
  Substituter s;
  // emplace leaves an existing key alone, which is how the first pair wins.
  for (const auto& [name, value] : pairs) s.pairs.emplace(name, value);
  return s.walk(node);
}

// Substitutes arguments that can be moved to where the formal is read and let-binds the rest, so
// that these are evaluated once, outside the copy.
Inliner::Classification Inliner::classify(Node* fun, NodeList args) {
  std::vector<const Symbol*> formals = to_vector(fun->t->names);
  std::vector<Node*> arg = to_vector(args);
  Classification out;
  for (std::size_t i = 0; i < arg.size() && i < formals.size(); ++i) {
    VarInfo* var = vars_get_var(context_, formals[i]);
    Node* a = arg[i];
    bool subst;
    if (var->sets > 0) {
      subst = false;
    } else if (a->is(NodeKind::Varref)) {
      // An assigned variable could change between the call and the formal's use, so its value has
      // to be held in a let.
      subst = vars_get_var(context_, a->t->name)->sets == 0;
    } else if (a->is(NodeKind::Literal)) {
      subst = true;
    } else {
      // A field read moves only if the formal has exactly one reference and the object's variable
      // is unassigned. Formals made by copying have a reference count of 0, so their field reads
      // are let-bound.
      subst = var->refs == 1 && a->is(NodeKind::Primapp) && a->t->name == sym::nvget && a->subs &&
              a->subs->head->is(NodeKind::Varref) && vars_get_var(context_, a->subs->head->t->name)->sets == 0;
    }
    (subst ? out.substituted : out.let_bound).push_back(i);
  }
  // Positions 0 and 2 come out as 2, 0.
  std::reverse(out.substituted.begin(), out.substituted.end());
  std::reverse(out.let_bound.begin(), out.let_bound.end());
  return out;
}

Node* Inliner::inline_application(Node* fun, NodeList args) {
  const std::size_t n = length(args);
  if (!fun->is(NodeKind::Function)) error1("inline-application - inlining non-function?", fun);
  std::vector<const Symbol*> formals = to_vector(fun->t->names);
  if (formals.size() != n) error1("inline: bad arity", fun);
  std::vector<Node*> arg = to_vector(args);

  const Classification sorted = classify(fun, args);
  // Back to ascending order, which gives the let its names in argument order.
  std::vector<std::size_t> substituted(sorted.substituted.rbegin(), sorted.substituted.rend());
  std::vector<std::size_t> let_bound(sorted.let_bound.rbegin(), sorted.let_bound.rend());

  if (!fun->subs) error("car");
  Node* body = fun->subs->head;
  std::vector<const Symbol*> binders;
  collect_binders(body, binders);
  // The suffix is chosen for the names bound in the body; the formals are not among them unless
  // the body binds them again.
  const std::string suffix = suffix_of(draw_free(application_counter_, binders));
  Node* copy = rename(body, suffix);

  SubstitutionList pairs;
  for (auto it = substituted.rbegin(); it != substituted.rend(); ++it) pairs.emplace_back(formals[*it], arg[*it]);
  if (let_bound.empty()) return substitute(copy, pairs);

  ListBuilder<const Symbol*> names;
  ListBuilder<Node*> inits;
  SubstitutionList refs;
  for (std::size_t p : let_bound) {
    // Each let-bound formal draws its own number: formal x with 4 becomes x_i4.
    const std::int64_t k = draw_free(let_argument_counter_, {formals[p]});
    const Symbol* name = symbol_add_suffix(formals[p], suffix_of(k));
    names.push(name);
    inits.push(arg[p]);
    refs.emplace_back(formals[p], make_node(node_varref(name), nullptr));
  }
  // The newest let-bound pair stands first.
  SubstitutionList all(refs.rbegin(), refs.rend());
  all.insert(all.end(), pairs.begin(), pairs.end());
  // Done before the let is built, so the let-bound arguments are not searched: a name in them that
  // equals a formal belongs to the caller.
  Node* substituted_copy = substitute(copy, all);
  return node_let(names.finish(), inits.finish(), substituted_copy);
}

// Counts as the round counted them: a copy's assignments make its binders assigned, so they are
// let-bound rather than substituted when the copy is inlined again; calls and references stay 0.
void Inliner::add_vars_of_copy(Node* n) {
  std::unordered_map<const Symbol*, VarInfo*> fresh;
  collect_new_binders(n, context_, fresh);
  if (!fresh.empty()) count_sets(n, fresh);
}

std::int64_t count_node_places(const Node* node) {
  DepthGuard guard;
  std::int64_t places = 1;
  for (const Node* sub : each(node->subs)) places += count_node_places(sub);
  return places;
}

List<List<const Symbol*>> call_cycles(Node* root) {
  ListBuilder<List<const Symbol*>> cycles;
  // One-name components are left out; for those names decide goes by the recursive flag.
  for (List<const Symbol*> component : each(strongly_connected_components(build_call_graph(root))))
    if (component && component->tail) cycles.push(component);
  return cycles.finish();
}

Node* inline_functions(Node* node, Context& context, std::int64_t places) {
  // A tree of 500 places allows 1500 new nodes. The budget is tested before a copy is made, so the
  // last copy may run past it.
  Inliner inliner(context, places + inline_budget_margin);
  inliner.set_call_cycles(call_cycles(node));
  return inliner.inline_(node);
}

Node* inline_functions(Node* node, Context& context) {
  return inline_functions(node, context, count_node_places(node));
}

}  // namespace ombrel
