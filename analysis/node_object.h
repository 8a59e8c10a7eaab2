// A node as the object of a fatal report ("inline: bad arity"): the runtime's printed form of the node
// record, user object 3 with its six fields in order (flags, id, size, subs, kind, type); a kind is its
// alternative's number with its fields, a literal likewise.
#pragma once
#include "core/print.h"
#include "nodes/node.h"

namespace ombrel {

Printed node_object(const Node* node);

}  // namespace ombrel
