// The runtime's printed form of a literal, as fatal reports show one: the alternative's number and its
// fields ({u1 5}, {u5 list nil ()}), the undefined value as the immediate <u3>.
#pragma once
#include "core/print.h"
#include "nodes/node.h"

namespace ombrel {

void dump(Printer& p, const Literal* literal, int depth);
int exit_status_of(const Literal* literal);

}  // namespace ombrel
