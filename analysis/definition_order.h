// Values read before their definition. Every slot of a binding group starts as the empty list and an init
// fills its own slot when it runs, so a value init that certainly reads (or sets) a name of its own group
// whose init has not run yet would see the empty list. Such a program is refused at compile time.
//
// "Certainly" means code that always runs when the init runs: every part of a call, sequence, C expression,
// let and primitive application (not the fallback of a %fatbar), the value of a set!, the test of an if,
// the subject of a case, a local group's value inits and body, and the body of a function applied on the
// spot or called by a group-bound name that no set! assigns (followed transitively; a call met again while
// its callee is being followed adds nothing). A group inside a called function's body, at any depth, has
// new slots at each call, so what the call reads of it does not count for the caller. Arms, fallbacks and
// the bodies of functions that are only made are checked on their own, for their own groups.
#pragma once
#include "nodes/node.h"

namespace ombrel {

// Reads the renamed tree; makes no node, interns no symbol on success. Fails with "value read before its
// definition" or "value set before its definition" and the name as written.
void check_definition_order(const Node* tree);

// A renamed binder's name as the program wrote it: the name less its last "_N".
std::string_view written_name(const Symbol* renamed);

}  // namespace ombrel
