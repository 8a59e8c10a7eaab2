#include "analysis/simpleopt.h"

#include "core/depth_guard.h"
#include "state/globals.h"

namespace ombrel {

namespace {

NodeList append(NodeList a, NodeList b) {
  ListBuilder<Node*> out;
  for (Node* n : each(a)) out.push(n);
  return out.finish(b);
}

// Rules 2 and 4. A chain of k binding nodes of one kind, each the body of the one before, merges by
// k - 1 firings, each visiting the node the one before made; only the last of those nodes stays in the
// tree, so it alone is built, after the ids of the others are drawn and their firings counted.
Node* merge_chain(Node* node) {
  const NodeKind kind = node->kind();
  ListBuilder<const Symbol*> names;
  ListBuilder<Node*> inits;
  std::int64_t firings = 0;
  Node* body = node;
  for (;;) {
    FixParts parts = unpack_fix(body->subs);
    for (const Symbol* s : each(body->t->names)) names.push(s);
    for (Node* i : each(parts.inits)) inits.push(i);
    body = parts.body;
    if (!body->is(kind)) break;
    ++firings;
  }
  // The visit of this node counts the first firing; each later one counts on its own.
  globals().rewrite_counter += firings - 1;
  for (std::int64_t i = 1; i < firings; ++i) globals().node_id_counter.inc();
  return kind == NodeKind::Fix ? node_fix(names.finish(), inits.finish(), body)
                               : node_let(names.finish(), inits.finish(), body);
}

// Rule 5: the first let init is dissolved into the outer let.
Node* hoist_let_init(Node* node) {
  FixParts parts = unpack_fix(node->subs);
  std::int64_t i = 0;
  NodeList rest = parts.inits;
  for (; rest && !rest->head->is(NodeKind::Let); rest = rest->tail) ++i;
  if (!rest) return nullptr;
  Node* inner = rest->head;
  FixParts in = unpack_fix(inner->subs);
  ListBuilder<const Symbol*> names;
  List<const Symbol*> outer = node->t->names;
  for (std::int64_t k = 0; k < i && outer; ++k, outer = outer->tail) names.push(outer->head);
  for (const Symbol* s : each(inner->t->names)) names.push(s);
  ListBuilder<Node*> inits;
  for (NodeList e = parts.inits; e != rest; e = e->tail) inits.push(e->head);
  for (Node* f : each(in.inits)) inits.push(f);
  inits.push(in.body);
  return node_let(names.finish(outer), inits.finish(rest->tail), parts.body);
}

// The replacement when a rule fires, else nullptr.
Node* try_rules(Node* node) {
  const NodeT* t = node->t;
  switch (t->kind) {
    case NodeKind::Fix:
      if (!t->names) return car(node->subs);
      if (unpack_fix(node->subs).body->is(NodeKind::Fix)) return merge_chain(node);
      return nullptr;
    case NodeKind::Let:
      if (!t->names) return car(node->subs);
      if (unpack_fix(node->subs).body->is(NodeKind::Let)) return merge_chain(node);
      return hoist_let_init(node);
    case NodeKind::Conditional: {
      NodeList s = node->subs;
      if (!s || !s->head->is(NodeKind::Literal)) return nullptr;
      const Literal* v = s->head->t->literal;
      if (v->kind != LiteralKind::Constructor || v->sym != sym::bool_) return nullptr;
      if (!s->tail || !s->tail->tail || s->tail->tail->tail) return nullptr;
      return v->alt == sym::true_ ? s->tail->head : s->tail->tail->head;
    }
    case NodeKind::Sequence: {
      NodeList s = node->subs;
      if (s && !s->tail) return s->head;
      ListBuilder<Node*> before;
      for (; s; s = s->tail) {
        if (s->head->is(NodeKind::Sequence))
          return make_node(node_sequence(), before.finish(append(s->head->subs, s->tail)));
        before.push(s->head);
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

}  // namespace

Node* simpleopt(Node* node) {
  DepthGuard guard;
  std::int64_t& counter = globals().rewrite_counter;
  for (;;) {
    ++counter;
    Node* replacement = try_rules(node);
    if (!replacement) break;
    node = replacement;
  }
  --counter;
  node->subs = map([](Node* sub) { return simpleopt(sub); }, node->subs);
  return node;
}

Node* do_simple_optimizations(Console& console, Node* node) {
  std::int64_t& counter = globals().rewrite_counter;
  counter = 0;
  Node* t = simpleopt(node);
  for (;;) {
    console << std::string("simpleopt: ") + std::string(int_to_string(counter)) + "\n";
    if (counter <= 0) return t;
    counter = 0;
    t = simpleopt(t);
  }
}

}  // namespace ombrel
