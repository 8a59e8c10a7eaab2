/*
 * Hands nodes and their kinds to a Printer as numbered user objects. The node record passes its
 * kind and subs on as fields; the switch on the kind then picks the members of the shared NodeT
 * that this alternative uses.
 */
#include "nodes/node_report.h"

#include "core/depth_guard.h"
#include "types/type.h"

namespace ombrel {

namespace {
// The enum values double as the printed numbers, so renumbering NodeKind changes the reports: a
// Let shows as 9, a Fix as 10.
int alt_number(NodeKind k) { return static_cast<int>(k); }
}  // namespace

// Guarded: list elements start again at depth 0, so the depth limit alone does not bound a deep tree.
void dump(Printer& p, const NodeT* t, int depth) {
  DepthGuard guard;
  const int n = alt_number(t->kind);
  switch (t->kind) {
    case NodeKind::Varref:
    case NodeKind::Varset:
      return dump_user_object(p, n, depth, t->name);
    case NodeKind::Literal:
      return dump_user_object(p, n, depth, t->literal);
    case NodeKind::Cexp:
      return dump_user_object(p, n, depth, t->tvars, t->sig, t->template_);
    case NodeKind::Nvcase:
      return dump_user_object(p, n, depth, t->name, t->names, t->arities);
    case NodeKind::Sequence:
    case NodeKind::Conditional:
    case NodeKind::Call:
      // Kinds without fields go out as a bare tag, not as a user object.
      return dump(p, Tag{n}, depth);
    case NodeKind::Function:
      return dump_user_object(p, n, depth, t->name, t->names);
    case NodeKind::Let:
    case NodeKind::Fix:
      return dump_user_object(p, n, depth, t->names);
    case NodeKind::Subst:
      return dump_user_object(p, n, depth, t->name, t->to);
    case NodeKind::Primapp:
      // The covered mark is not among the printed fields.
      return dump_user_object(p, n, depth, t->name, t->params);
  }
}

void dump(Printer& p, const Node* node, int depth) {
  DepthGuard guard;
  dump_user_object(p, kNodeRecordNumber, depth, node->flags, node->id, node->size, node->subs, node->t,
                   node->type);
}

}  // namespace ombrel
