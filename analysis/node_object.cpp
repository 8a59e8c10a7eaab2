/*
 * Prints a node and everything below it as nested user objects. node_object starts the dump at
 * depth 0; from there the overloads for nodes, kinds, literals and lists call one another and
 * append to one Printer. The small wrapper structs hold unowned pointers and serve to select the
 * overload.
 */
#include "analysis/node_object.h"

#include "core/depth_guard.h"
#include "types/type.h"

namespace ombrel {

namespace {

struct LiteralObject {
  const Literal* v;
};
struct KindObject {
  const NodeT* t;
};
struct NodeObject {
  const Node* n;
};

// Declared ahead because literals and literal lists contain each other.
void dump(Printer& p, LiteralObject x, int depth);

// Elements of a list start again at depth 0, as every list prints.
template <class T, class Wrap>
void dump_wrapped_list(Printer& p, List<T> l, int depth, Wrap wrap) {
  // Tested before the empty case, so past the limit even an empty list prints as dots.
  if (depth > kMaxPrintDepth) return p.put("...");
  if (!l) return p.put("()");
  p.put('(');
  for (bool first = true; l; l = l->tail, first = false) {
    if (!first) p.put(' ');
    dump(p, wrap(l->head), 0);
  }
  p.put(')');
}

struct LiteralListObject {
  LiteralList l;
};
void dump(Printer& p, LiteralListObject x, int depth) {
  dump_wrapped_list(p, x.l, depth, [](const Literal* v) { return LiteralObject{v}; });
}

// Deep trees are bounded by the guard: the depth limit restarts in every list.
void dump(Printer& p, LiteralObject x, int depth) {
  DepthGuard guard;
  const Literal* v = x.v;
  // The enumerator's value is what gets printed, so reordering the enum changes the output.
  const int n = static_cast<int>(v->kind);
  switch (v->kind) {
    case LiteralKind::String:
      return dump_user_object(p, n, depth, v->text);
    case LiteralKind::Int:
      return dump_user_object(p, n, depth, v->number);
    case LiteralKind::Char:
      // Characters share the number field with integers; the Char wrapper keeps the two apart in
      // print.
      return dump_user_object(p, n, depth, Char{static_cast<int>(v->number)});
    case LiteralKind::Undefined:
      // An alternative without fields prints as a bare tag, not as a user object.
      return dump(p, Tag{n}, depth);
    case LiteralKind::Symbol:
      return dump_user_object(p, n, depth, v->sym);
    case LiteralKind::Constructor:
      return dump_user_object(p, n, depth, v->sym, v->alt, LiteralListObject{v->items});
    case LiteralKind::Vector:
      return dump_user_object(p, n, depth, LiteralListObject{v->items});
  }
}

// The arguments after the depth are the kind's fields in printed order. Each case must pass the
// fields its kind uses, as the others carry no meaning for it.
void dump(Printer& p, KindObject x, int depth) {
  const NodeT* t = x.t;
  const int n = static_cast<int>(t->kind);
  switch (t->kind) {
    case NodeKind::Varref:
    case NodeKind::Varset:
      return dump_user_object(p, n, depth, t->name);
    case NodeKind::Literal:
      return dump_user_object(p, n, depth, LiteralObject{t->literal});
    case NodeKind::Cexp:
      return dump_user_object(p, n, depth, t->tvars, t->sig, t->template_);
    case NodeKind::Nvcase:
      return dump_user_object(p, n, depth, t->name, t->names, t->arities);
    case NodeKind::Sequence:
    // These kinds have no fields of their own; their operands appear in the node's subs.
    case NodeKind::Conditional:
    case NodeKind::Call:
      return dump(p, Tag{n}, depth);
    case NodeKind::Function:
      return dump_user_object(p, n, depth, t->name, t->names);
    case NodeKind::Let:
    case NodeKind::Fix:
      return dump_user_object(p, n, depth, t->names);
    case NodeKind::Subst:
      return dump_user_object(p, n, depth, t->name, t->to);
    case NodeKind::Primapp:
      return dump_user_object(p, n, depth, t->name, t->params);
  }
}

struct NodeListObject {
  NodeList l;
};
void dump(Printer& p, NodeObject x, int depth);
void dump(Printer& p, NodeListObject x, int depth) {
  dump_wrapped_list(p, x.l, depth, [](const Node* n) { return NodeObject{n}; });
}

void dump(Printer& p, NodeObject x, int depth) {
  DepthGuard guard;
  const Node* node = x.n;
  // The order of these arguments is the record's field order. The subs go through the list
  // wrapper, which starts each child at depth 0 again.
  dump_user_object(p, 3, depth, node->flags, node->id, node->size, NodeListObject{node->subs}, KindObject{node->t},
                   node->type);
}

}  // namespace

Printed node_object(const Node* node) {
  Printer p;
  // The text is moved out of the local Printer, so nothing may be printed to it afterwards.
  dump(p, NodeObject{node}, 0);
  return {std::move(p.out), 1};
}

}  // namespace ombrel
