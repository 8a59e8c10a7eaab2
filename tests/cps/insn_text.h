// A plain text of instruction streams for the tests: one instruction per line, the continuation's target
// and free registers after "->", nested streams indented below their instruction. Types are shown by
// type_repr, literals by their text.
#pragma once
#include <string>

#include "core/print.h"
#include "front/sexp_print.h"
#include "cps/insn.h"
#include "nodes/node.h"
#include "types/type.h"

namespace ombrel::test {

inline std::string regs_text(RegList l) { return to_printed_string(l); }

// Declared ahead because nested and this function call each other.
inline void insn_text(std::string& out, const Insn* x, int indent);

// The title stands two columns in from the owner and the stream four. For an owner at indent 0, "
// then:" is followed by instructions that start after four blanks.
inline void nested(std::string& out, std::string_view title, const Insn* x, int indent) {
  out += std::string(indent + 2, ' ') + std::string(title) + ":\n";
  insn_text(out, x, indent + 4);
}

// Follows a stream in a loop through x->k->insn and recurses only for nested streams, so the call
// depth grows with nesting and not with length. An instruction without a continuation ends the
// walk, and a null x appends nothing.
inline void insn_text(std::string& out, const Insn* x, int indent) {
  for (; x; x = x->k ? x->k->insn : nullptr) {
    std::string line(indent, ' ');
    // Worked out for each instruction but printed only by Invoke and Tail; "-" stands for a callee
    // that is not known.
    std::string callee = x->callee ? std::string((*x->callee)->name) : "-";
    switch (x->kind) {
      case InsnKind::Ret: line += "ret " + std::to_string(x->reg); break;
      case InsnKind::Lit: line += "lit " + literal_to_string(x->literal); break;
      case InsnKind::Litcon: line += "litcon " + std::to_string(x->index) + " " + std::string(x->literal_kind->name); break;
      case InsnKind::Cexp:
        // The template goes in unescaped, so a quote or newline inside it appears as it is.
        line += "cexp " + type_repr(x->sig) + " " + type_repr(x->type) + " \"" + std::string(x->template_) + "\" " +
                regs_text(x->regs);
        break;
      case InsnKind::Test: line += "test " + std::to_string(x->reg); break;
      case InsnKind::Testcexp:
        line += "testcexp " + regs_text(x->regs) + " " + type_repr(x->sig) + " \"" + std::string(x->template_) + "\"";
        break;
      case InsnKind::Jmp: line += "jmp " + std::to_string(x->reg) + " " + std::to_string(x->target); break;
      case InsnKind::Close: line += "close " + std::string(x->name->name); break;
      case InsnKind::Ref: line += "ref " + std::to_string(x->depth) + " " + std::to_string(x->index); break;
      case InsnKind::Set:
        line += "set " + std::to_string(x->depth) + " " + std::to_string(x->index) + " " + std::to_string(x->reg);
        break;
      case InsnKind::Env: line += "env " + std::to_string(x->size); break;
      case InsnKind::Alloc:
        // Any tag kind other than User reads as raw. A user tag 3 with size 2 gives "alloc user 3
        // 2".
        line += std::string("alloc ") + (x->tag.kind == AllocTagKind::User ? "user " : "raw ") +
                std::to_string(x->tag.number) + " " + std::to_string(x->size);
        break;
      case InsnKind::Stor:
        line += "stor " + std::to_string(x->offset) + " " + std::to_string(x->reg) + " " + std::to_string(x->tuple) +
                " " + std::to_string(x->index);
        break;
      case InsnKind::Invoke:
        line += "invoke " + callee + " " + std::to_string(x->fn) + " " + std::to_string(x->args);
        break;
      case InsnKind::Tail: line += "tail " + callee + " " + std::to_string(x->fn) + " " + std::to_string(x->args); break;
      case InsnKind::Trcall:
        line += "trcall " + std::to_string(x->depth) + " " + std::string(x->name->name) + " " + regs_text(x->regs);
        break;
      case InsnKind::Push: line += "push " + std::to_string(x->reg); break;
      case InsnKind::Pop: line += "pop " + std::to_string(x->reg); break;
      case InsnKind::Primop:
        line += "primop " + std::string(x->name->name) + " " + repr(x->params) + " " + type_repr(x->type) +
                " " + regs_text(x->regs);
        break;
      case InsnKind::Move: line += "move " + std::to_string(x->dst) + " " + std::to_string(x->src); break;
      case InsnKind::Fatbar: line += "fatbar " + std::to_string(x->label); break;
      case InsnKind::Fail: line += "fail " + std::to_string(x->label) + " " + std::to_string(x->npop); break;
      case InsnKind::Nvcase:
        line += "nvcase " + std::to_string(x->reg) + " " + std::string(x->dt->name) + " " + to_printed_string(x->alts);
        break;
      case InsnKind::Pvcase:
        line += "pvcase " + std::to_string(x->reg) + " " + to_printed_string(x->alts) + " " +
                to_printed_string(x->arities);
        break;
    }
    // A move of -1 to 1 that continues into target 2 with 3 and 4 free reads "move 1 -1 -> 2 (3
    // 4)". A dead target shows as -1.
    if (x->k) line += " -> " + std::to_string(x->k->target) + " " + regs_text(x->k->free);
    out += line + "\n";
    // Nested streams are appended once the owner's line is complete and before the loop moves on,
    // so they sit between the owner and the instructions of its continuation, which return to the
    // owner's indent.
    switch (x->kind) {
      case InsnKind::Test:
      case InsnKind::Testcexp:
        nested(out, "then", x->then, indent);
        nested(out, "else", x->else_, indent);
        break;
      case InsnKind::Close: nested(out, "body", x->body, indent); break;
      case InsnKind::Nvcase:
      case InsnKind::Pvcase: {
        // Names and bodies are walked in step. If the names run out first, the remaining bodies
        // get the title "?" and the null list is not followed; surplus names appear only in the
        // owner's line.
        List<const Symbol*> alts = x->alts;
        for (const Insn* body : each(x->bodies)) {
          nested(out, alts ? alts->head->name : std::string_view("?"), body, indent);
          if (alts) alts = alts->tail;
        }
        // Unlike else_ of the tests, else_body is a Maybe: an absent one adds no "else" title at
        // all.
        if (x->else_body) nested(out, "else", *x->else_body, indent);
        break;
      }
      case InsnKind::Fatbar:
        nested(out, "alt0", x->alt0, indent);
        nested(out, "alt1", x->alt1, indent);
        break;
      default: break;
    }
  }
}

// Starts at indent 0. Each instruction line ends with a newline, the last one too, and a null
// stream gives an empty string.
inline std::string insn_text(const Insn* x) {
  std::string out;
  insn_text(out, x, 0);
  return out;
}

}  // namespace ombrel::test
