/*
 * Prints a literal as the number of its kind followed by the fields that this kind uses, and maps
 * a literal to an exit status.
 */
#include "nodes/literal_dump.h"

#include "core/depth_guard.h"

namespace ombrel {

void dump(Printer& p, const Literal* literal, int depth) {
  // Nested constants recurse through their argument lists, where the printer's depth starts over.
  DepthGuard guard;
  // The enumerator's value is what gets printed, so reordering LiteralKind would change the
  // reports.
  const int n = static_cast<int>(literal->kind);
  switch (literal->kind) {
    case LiteralKind::String:
      return dump_user_object(p, n, depth, literal->text);
    case LiteralKind::Int:
      return dump_user_object(p, n, depth, literal->number);
    case LiteralKind::Char:
      // Wrapped in Char so that it prints as a character, not as the integer it is stored as.
      return dump_user_object(p, n, depth, Char{static_cast<int>(literal->number)});
    case LiteralKind::Undefined:
      return dump(p, Tag{n}, depth);
    case LiteralKind::Symbol:
      return dump_user_object(p, n, depth, literal->sym);
    case LiteralKind::Constructor:
      return dump_user_object(p, n, depth, literal->sym, literal->alt, literal->items);
    case LiteralKind::Vector:
      return dump_user_object(p, n, depth, literal->items);
  }
}

int exit_status_of(const Literal* literal) {
  // Undefined takes the status of an immediate; other kinds give 1.
  return literal->kind == LiteralKind::Undefined ? exit_status_of(Tag{}) : 1;
}

}  // namespace ombrel
