// The printed form of nodes in fatal reports ("inline: bad arity", "typing NYI", "wrong number of args to cexp", ...), as the
// runtime would print the records: a node is user object 3 with its six fields in order (flags, id,
// size, subs, kind, type); a kind is its alternative's number with its fields; a literal likewise.
#pragma once
#include "core/print.h"
#include "nodes/literal_dump.h"
#include "nodes/node.h"

namespace ombrel {

inline constexpr int kNodeRecordNumber = 3;

void dump(Printer& p, const NodeT* t, int depth);
void dump(Printer& p, const Node* n, int depth);
inline void dump(Printer& p, Node* n, int depth) { dump(p, static_cast<const Node*>(n), depth); }

}  // namespace ombrel
