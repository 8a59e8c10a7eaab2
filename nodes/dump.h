// The runtime's printed form of nodes, kinds and literals, as fatal reports show them. A node is a record
// of type number 3, its fields in label order (flags id size subs t type); kinds and literals are
// datatype alternatives numbered in declaration order, fieldless ones as <uN>.
#pragma once
#include "core/print.h"
#include "nodes/node.h"

namespace ombrel {

void dump(Printer& p, const Literal* v, int depth);
void dump(Printer& p, const NodeT* t, int depth);
void dump(Printer& p, const Node* n, int depth);
inline void dump(Printer& p, Node* n, int depth) { dump(p, static_cast<const Node*>(n), depth); }

}  // namespace ombrel
