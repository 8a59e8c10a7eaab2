#include "analysis/subst.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "core/depth_guard.h"

namespace ombrel {

namespace {

// Names to test many times: a set once there are more than a few.
class NameSet {
 public:
  explicit NameSet(List<const Symbol*> names) : names_(names) {
    if (length(names) > 8)
      for (const Symbol* s : each(names)) set_.insert(s);
  }
  bool in(const Symbol* s) const { return set_.empty() ? member_eq_p(s, names_) : set_.count(s) > 0; }

 private:
  List<const Symbol*> names_;
  std::unordered_set<const Symbol*> set_;
};

Renamings shadow_by(const NameSet& names, Renamings renamings) {
  bool drops = false;
  for (const auto& p : each(renamings))
    if (names.in(p.first)) drops = true;
  if (!drops) return renamings;
  ListBuilder<Pair<const Symbol*, const Symbol*>> kept;
  for (const auto& p : each(renamings))
    if (!names.in(p.first)) kept.push(p);
  return kept.finish();
}

// The pairs without the one of name, or the same list when none has it.
Renamings shadow_one(const Symbol* name, Renamings renamings) {
  for (const auto& p : each(renamings))
    if (p.first == name) return shadow_by(NameSet(cons(name, List<const Symbol*>{nullptr})), renamings);
  return renamings;
}

bool is_target(const Symbol* s, Renamings renamings) {
  for (const auto& p : each(renamings))
    if (p.second == s) return true;
  return false;
}

// Whether the tree names s: a reference, an assignment or a substitution's target.
bool mentions(const Node* node, const Symbol* s) {
  DepthGuard guard;
  const NodeT* t = node->t;
  if ((t->is(NodeKind::Varref) || t->is(NodeKind::Varset)) && t->name == s) return true;
  if (t->is(NodeKind::Subst) && t->to == s) return true;
  for (const Node* sub : each(node->subs))
    if (mentions(sub, s)) return true;
  return false;
}

// Whether a let's binder n captures a replaced reference: a pair in force maps to n, and its name is not
// bound again later in the let (so the body sees the pair), or an init before that binding names it.
bool captures(const Symbol* n, Renamings scope, List<const Symbol*> later_names, NodeList later_inits) {
  for (const auto& p : each(scope)) {
    if (p.second != n) continue;
    if (!member_eq_p(p.first, later_names)) return true;
    NodeList init = later_inits;
    for (List<const Symbol*> m = later_names; m && init; m = m->tail, init = init->tail) {
      if (mentions(init->head, p.first)) return true;
      if (m->head == p.first) break;
    }
  }
  return false;
}

// The names some varset in the tree assigns.
void collect_assigned(const Node* node, std::unordered_set<const Symbol*>& out) {
  DepthGuard guard;
  if (node->is(NodeKind::Varset)) out.insert(node->t->name);
  for (const Node* sub : each(node->subs)) collect_assigned(sub, out);
}

class Eliminator {
 public:
  explicit Eliminator(std::unordered_set<const Symbol*> assigned) : assigned_(std::move(assigned)) {}

  Node* walk(Node* node, Renamings renamings) {
    DepthGuard guard;
    const NodeT* t = node->t;
    switch (t->kind) {
      case NodeKind::Fix:
      case NodeKind::Function: {
        List<const Symbol*> bound = t->names;
        const Renamings enclosing = renamings;
        renamings = shadow_by(NameSet(bound), renamings);
        List<const Symbol*> fresh = rebind(bound, renamings);
        // A function bound under a renamed name follows its binder.
        const Symbol* own = t->name;
        if (t->is(NodeKind::Function) && fresh_.count(lookup(own, enclosing))) own = lookup(own, enclosing);
        if (fresh != bound || own != t->name)
          node->t = t->is(NodeKind::Fix) ? node_fix(fresh) : node_function(own, fresh);
        node->subs = map_subs([&](Node* sub) { return walk(sub, renamings); }, node->subs);
        return node;
      }
      case NodeKind::Let:
        return walk_let(node, renamings);
      case NodeKind::Subst: {
        const Symbol* target = lookup(t->to, renamings);
        Renamings inner = cons(Pair<const Symbol*, const Symbol*>{t->name, target}, renamings);
        if (!node->subs) return node;
        if (assigned_.count(t->name) || assigned_.count(target)) return bind(node, target, renamings);
        return walk(node->subs->head, inner);
      }
      case NodeKind::Varref:
        node->t = node_varref(lookup(t->name, renamings));
        break;
      case NodeKind::Varset:
        node->t = node_varset(lookup(t->name, renamings));
        break;
      default:
        break;
    }
    node->subs = map_subs([&](Node* sub) { return walk(sub, renamings); }, node->subs);
    return node;
  }

 private:
  // Each bound name that a pair maps to gets a fresh name, and the pair (name, fresh) goes in front of
  // renamings for the binder's scope. Returns the bound names as the binder keeps them.
  List<const Symbol*> rebind(List<const Symbol*> bound, Renamings& renamings) {
    if (!renamings) return bound;
    // One pass over the pairs, however many names the binder has.
    std::unordered_set<const Symbol*> targets;
    for (const auto& p : each(renamings)) targets.insert(p.second);
    bool any = false;
    for (const Symbol* s : each(bound))
      if (targets.count(s)) any = true;
    if (!any) return bound;
    ListBuilder<const Symbol*> kept;
    for (const Symbol* s : each(bound)) {
      if (targets.count(s)) {
        const Symbol* f = fresh_name(s, renamings);
        renamings = cons(Pair<const Symbol*, const Symbol*>{s, f}, renamings);
        kept.push(f);
      } else {
        kept.push(s);
      }
    }
    return kept.finish();
  }

  const Symbol* fresh_name(const Symbol* s, Renamings renamings) {
    for (;;) {
      std::string text(s->name);
      text += '[';
      text += std::to_string(++serial_);
      text += ']';
      const Symbol* f = intern(text);
      if (!is_target(f, renamings)) {
        fresh_.insert(f);
        return f;
      }
    }
  }

  // Each init is in the scope of the names before it, so name i drops its pair only from the inits after
  // it and the body; a binder that a pair in force there maps to is renamed over the same stretch.
  Node* walk_let(Node* node, Renamings renamings) {
    List<const Symbol*> names = node->t->names;
    Renamings scope = renamings;
    ListBuilder<const Symbol*> kept;
    bool changed = false;
    ListBuilder<Node*> subs;
    List<const Symbol*> name = names;
    for (NodeList s = node->subs; s; s = s->tail) {
      subs.push(walk(s->head, scope));
      if (!s->tail || !name) continue;
      const Symbol* n = name->head;
      name = name->tail;
      scope = shadow_one(n, scope);
      if (captures(n, scope, name, s->tail)) {
        const Symbol* f = fresh_name(n, scope);
        scope = cons(Pair<const Symbol*, const Symbol*>{n, f}, scope);
        kept.push(f);
        changed = true;
      } else {
        kept.push(n);
      }
    }
    for (; name; name = name->tail) kept.push(name->head);
    if (changed) node->t = node_let(kept.finish());
    node->subs = subs.finish();
    return node;
  }

  // An alias would let an assignment of either name change the other: when one is assigned, the name
  // is bound by a let to the target's value at the substitution instead.
  Node* bind(Node* node, const Symbol* target, Renamings renamings) {
    Node* init = make_node(node_varref(target), nullptr);
    Node* let = node_let(cons(node->t->name, List<const Symbol*>{nullptr}), cons(init, NodeList{nullptr}),
                         node->subs->head);
    Node* out = walk_let(let, renamings);
    // The target is resolved already: the let's walk must not rename it again.
    init->t = node_varref(target);
    return out;
  }

  std::int64_t serial_ = 0;
  std::unordered_set<const Symbol*> fresh_;
  const std::unordered_set<const Symbol*> assigned_;
};

}  // namespace

Renamings shadow(List<const Symbol*> names, Renamings renamings) { return shadow_by(NameSet(names), renamings); }

const Symbol* lookup(const Symbol* name, Renamings renamings) {
  for (const auto& p : each(renamings))
    if (p.first == name) return p.second;
  return name;
}

Node* subst_walk(Node* node, Renamings renamings) {
  std::unordered_set<const Symbol*> assigned;
  collect_assigned(node, assigned);
  Eliminator e(std::move(assigned));
  return e.walk(node, renamings);
}

Node* subst_elimination(Node* root) { return subst_walk(root, nullptr); }

}  // namespace ombrel
