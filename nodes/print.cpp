/*
 * Renders a node tree as an indented text listing. One recursive walk appends a line for the node
 * to a shared buffer, then visits its subs one level deeper. The two entry points differ in where
 * the text ends up: one keeps the whole listing as a string, the other lets the walk empty the
 * buffer into a console on the way and writes the remainder itself.
 */
#include "nodes/print.h"

#include "core/depth_guard.h"
#include "front/sexp_print.h"
#include "types/type.h"

namespace ombrel {

// Takes the lowest bit first and puts each digit in front of the earlier ones, so 5 (bits 0 and 2)
// gives "101". n must not be negative: the shift keeps the sign and would never reach 0.
std::string_view flags_repr(std::int64_t n) {
  List<Char> digits = nullptr;
  for (; n != 0; n >>= 1) digits = cons(Char{(n & 1) ? '1' : '0'}, digits);
  return list_to_string(digits);
}

namespace {

void put_names(std::string& out, List<const Symbol*> names) {
  for (bool first = true; const Symbol* s : each(names)) {
    if (!first) out += ' ';
    first = false;
    out += s->name;
  }
}

// Until the final substitution exists, the type as stored.
std::string type_text(const Type* t) { return t ? type_repr(t) : std::string("?"); }

// With a console, lines go out as the buffer fills: a deep tree's listing grows with the square of
// its depth and need not be held whole.
void pp(std::string& out, const Node* node, std::int64_t depth, Console* console) {
  DepthGuard guard;
  // Tested before a node's line is begun, so a write ends on a whole line and the buffer may pass
  // 65536 bytes by the last line added.
  if (console && out.size() >= (1u << 16)) {
    console->write(out);
    out.clear();
  }
  const std::string type = type_text(node->type);
  out += '\n';
  out += pad(6, int_to_string(node->id), true);
  out += pad(5, int_to_string(node->size), true);
  out += pad(nflag_count + 2, flags_repr(node->flags), true);
  // The root's text follows the flags column directly. Deeper nodes get one space plus two per
  // level below the first, so depth 3 gets five.
  if (depth >= 1) {
    out += ' ';
    out.append(static_cast<std::size_t>(2 * (depth - 1)), ' ');
  }
  const NodeT* t = node->t;
  switch (t->kind) {
    case NodeKind::Varref:
      out += "varref ";
      out += t->name->name;
      break;
    case NodeKind::Varset:
      out += "varset ";
      out += t->name->name;
      break;
    case NodeKind::Literal:
      out += "literal ";
      literal_to_string(out, t->literal);
      break;
    case NodeKind::Cexp:
      out += "cexp ";
      out += type_repr(t->sig);
      out += ' ';
      out += t->template_;
      break;
    case NodeKind::Nvcase:
      out += "nvcase ";
      out += t->name->name;
      out += '(';
      put_names(out, t->names);
      out += ") (";
      for (bool first = true; std::int64_t a : each(t->arities)) {
        if (!first) out += ' ';
        first = false;
        out += int_to_string(a);
      }
      out += ')';
      break;
    case NodeKind::Sequence:
      out += "sequence";
      break;
    case NodeKind::Conditional:
      out += "conditional";
      break;
    case NodeKind::Function:
      out += "function ";
      out += t->name->name;
      out += " (";
      put_names(out, t->names);
      out += ')';
      break;
    case NodeKind::Call:
      out += "call";
      break;
    case NodeKind::Let:
    case NodeKind::Fix:
      out += t->kind == NodeKind::Let ? "let (" : "fix (";
      put_names(out, t->names);
      out += ')';
      break;
    case NodeKind::Subst:
      out += "subst ";
      out += t->name->name;
      out += "->";
      out += t->to->name;
      break;
    case NodeKind::Primapp:
      out += "primapp ";
      out += t->name->name;
      out += ' ';
      out += repr(t->params);
      break;
  }
  // A subst line ends after its two names, without a type.
  if (t->kind != NodeKind::Subst) {
    out += " : ";
    out += type;
  }
  for (const Node* sub : each(node->subs)) pp(out, sub, depth + 1, console);
}

}  // namespace

std::string pp_node_text(const Node* node) {
  std::string out;
  pp(out, node, 0, nullptr);
  out += '\n';
  return out;
}

// The walk leaves its last stretch of text in the buffer, so the final write is needed even after
// earlier ones.
void pp_node(Console& console, const Node* node) {
  std::string out;
  pp(out, node, 0, &console);
  out += '\n';
  console.write(out);
}

}  // namespace ombrel
