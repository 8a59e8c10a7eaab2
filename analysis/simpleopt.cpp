#include "analysis/simpleopt.h"

#include <vector>

#include "core/depth_guard.h"
#include "state/globals.h"

namespace ombrel {

namespace {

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

// Rule 5 repeated: after a firing the node made is visited at once, its body is still no let, and the
// inits before the dissolved one are still no lets, so the next firing takes the first let among what
// took that init's place. The whole run of firings at one node is worked out on a stack; only its last
// node stays in the tree, so it alone is built, after the ids of the others are drawn. Names and inits
// go in pairs, so a let whose names and inits differ in number takes the one-firing path instead.
Node* hoist_all_let_inits(Node* node) {
  FixParts parts = unpack_fix(node->subs);
  if (length(parts.inits) != length(node->t->names)) return nullptr;
  struct Binding {
    const Symbol* name;
    Node* init;
  };
  std::vector<Binding> pending;  // the next one last
  {
    std::vector<Binding> in;
    List<const Symbol*> n = node->t->names;
    for (Node* i : each(parts.inits)) {
      in.push_back({n->head, i});
      n = n->tail;
    }
    pending.assign(in.rbegin(), in.rend());
  }
  ListBuilder<const Symbol*> names;
  ListBuilder<Node*> inits;
  std::int64_t firings = 0;
  while (!pending.empty()) {
    Binding b = pending.back();
    pending.pop_back();
    if (!b.init->is(NodeKind::Let)) {
      names.push(b.name);
      inits.push(b.init);
      continue;
    }
    FixParts in = unpack_fix(b.init->subs);
    if (length(in.inits) != length(b.init->t->names)) return nullptr;
    ++firings;
    pending.push_back({b.name, in.body});
    std::vector<Binding> inner;
    List<const Symbol*> n = b.init->t->names;
    for (Node* i : each(in.inits)) {
      inner.push_back({n->head, i});
      n = n->tail;
    }
    for (auto it = inner.rbegin(); it != inner.rend(); ++it) pending.push_back(*it);
  }
  if (firings == 0) return nullptr;
  globals().rewrite_counter += firings - 1;
  for (std::int64_t i = 1; i < firings; ++i) globals().node_id_counter.inc();
  return node_let(names.finish(), inits.finish(), parts.body);
}

// Rule 5: the first let init is dissolved into the outer let.
Node* hoist_let_init(Node* node) {
  if (Node* all = hoist_all_let_inits(node)) return all;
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

// Rule 8 repeated, with rule 7 where a splice leaves one sub: the run of firings at one position worked
// out on a stack of the lists still to scan. Each splice makes a node that is visited at once and
// whose subs before the splice point are no sequences, so the next splice is at or after it; only the
// last node made stays, so it alone is built, after the ids of the others are drawn.
Node* splice_all(Node* node) {
  std::vector<NodeList> pending{node->subs};
  std::int64_t remaining = static_cast<std::int64_t>(length(node->subs));
  ListBuilder<Node*> prefix;
  std::int64_t firings = 0;
  for (;;) {
    Node* found = nullptr;
    while (!pending.empty() && !found) {
      NodeList& top = pending.back();
      if (!top) {
        pending.pop_back();
        continue;
      }
      Node* h = top->head;
      top = top->tail;
      if (h->is(NodeKind::Sequence)) {
        found = h;
      } else {
        prefix.push(h);
      }
    }
    if (!found) break;
    ++firings;
    remaining += static_cast<std::int64_t>(length(found->subs)) - 1;
    pending.push_back(found->subs);
    if (remaining == 1) {
      // Rule 7 at the node this splice made: its one sub takes its place.
      globals().rewrite_counter += firings;
      for (std::int64_t i = 0; i < firings; ++i) globals().node_id_counter.inc();
      ListBuilder<Node*> rest;
      for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        for (Node* n : each(*it)) rest.push(n);
      return car(prefix.finish(rest.finish()));
    }
  }
  if (firings == 0) return nullptr;
  globals().rewrite_counter += firings - 1;
  for (std::int64_t i = 1; i < firings; ++i) globals().node_id_counter.inc();
  return make_node(node_sequence(), prefix.finish());
}

// The body of a fix or let, read where it stands.
Node* body_of(NodeList subs) {
  if (!subs) error("unpack-fix: no body?");
  while (subs->tail) subs = subs->tail;
  return subs->head;
}

bool some_init_is_let(NodeList subs) {
  for (; subs && subs->tail; subs = subs->tail)
    if (subs->head->is(NodeKind::Let)) return true;
  return false;
}

// The replacement when a rule fires, else nullptr.
Node* try_rules(Node* node) {
  const NodeT* t = node->t;
  switch (t->kind) {
    case NodeKind::Fix:
      if (!t->names) return car(node->subs);
      if (body_of(node->subs)->is(NodeKind::Fix)) return merge_chain(node);
      return nullptr;
    case NodeKind::Let:
      if (!t->names) return car(node->subs);
      if (body_of(node->subs)->is(NodeKind::Let)) return merge_chain(node);
      if (!some_init_is_let(node->subs)) return nullptr;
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
      return splice_all(node);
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
  node->subs = map_subs([](Node* sub) { return simpleopt(sub); }, node->subs);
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
