// Unification: the one way the type checker constrains types. Classes are joined in place through the
// union-find records; there is no occurs check, so a recursive record or variant type is a cyclic graph
// until it is resolved. Rows of records and variants unify whatever the order of their labels.
#pragma once
#include "core/console.h"
#include "nodes/node.h"
#include "types/type.h"

namespace ombrel {

// Makes t1 and t2 equal. When they cannot be, prints the type-error report (the node's listing, then the
// innermost clashing pair, both resolved) and ends the run with "type error". The order of t1 and t2
// decides which class survives a join and which type a report prints first.
void unify(Console& console, const Node* node, const Type* t1, const Type* t2);

}  // namespace ombrel
