// Register moves and the control of compiled matches: fallback regions with their failure jumps, and
// the switches over datatype alternatives and polymorphic-variant tags. The alternative lists are walked
// once, side by side; a list of streams shorter than its names fails as a list index out of range.
#include <string>

#include "backend/c_interop.h"
#include "backend/emit.h"
#include "core/fatal.h"
#include "core/lists.h"
#include "transform/datatype.h"

namespace ombrel {

namespace {

// One block of a switch: the head line at level +1, the stream at level +2, "} break;" at level +1.
void emit_switch_block(Emitter& e, std::string_view head, const Insn* stream) {
  e.out.indent();
  e.out.write_string(head);
  e.out.indent();
  emit(e, stream);
  e.out.dedent();
  e.out.write_string("} break;");
  e.out.dedent();
}

std::string case_head(std::string_view tag) {
  std::string line = "case (";
  line += tag;
  line += "): {";
  return line;
}

}  // namespace

const Cont* emit_move(Emitter& e, const Insn* insn) {
  const std::int64_t t = k_target(insn->k);
  const std::int64_t d = insn->dst, s = insn->src;
  std::string line;
  if (s >= 0 && s != d) {
    append_reg(line, d);
    line += " = ";
    append_reg(line, s);
  } else if (t >= 0 && t != d) {
    append_reg(line, t);
    line += " = ";
    append_reg(line, d);
  } else {
    return insn->k;
  }
  line += ";";
  e.out.write_string(line);
  return insn->k;
}

const Cont* emit_fatbar(Emitter& e, const Insn* insn) {
  emit(e, insn->alt0);
  std::string label = "fatbar_";
  append_int(label, insn->label);
  e.out.write_string("goto " + label + "_over;");
  e.out.write_string(label + ":");
  emit(e, insn->alt1);
  e.out.write_string(label + "_over: ;");
  return insn->k;
}

const Cont* emit_fail(Emitter& e, const Insn* insn) {
  const std::int64_t p = insn->npop;
  if (p > 0) {
    // Back p tuples: word 1 of each is its parent.
    std::string line = "lenv = ((object ";
    line.append(static_cast<std::size_t>(p), '*');
    line += ")lenv)";
    for (std::int64_t i = 0; i < p; ++i) line += "[1]";
    line += ";";
    e.out.write_string(line);
  }
  std::string line = "goto fatbar_";
  append_int(line, insn->label);
  line += ";";
  e.out.write_string(line);
  return cont_nil();
}

const Cont* emit_nvcase(Emitter& e, const Insn* insn) {
  const bool has_else = static_cast<bool>(insn->else_body);
  const Maybe<const Datatype*> found = alist_lookup(e.context.datatypes, insn->dt);
  if (!found) error1("emit-nvcase", insn->dt);
  const Datatype* dt = *found;
  // The one alternative of a one-alternative datatype needs no test.
  if (insn->bodies && !insn->bodies->tail && dt->get_nalts() == 1) {
    emit(e, insn->bodies->head);
    return insn->k;
  }
  std::string line = "switch (get_case (";
  append_reg(line, insn->reg);
  line += ")) {";
  e.out.write_string(line);
  InsnList bodies = insn->bodies;
  for (List<const Symbol*> names = insn->alts; names; names = names->tail) {
    if (!bodies) error("list index out of range");
    const Symbol* name = names->head;
    const Alt* alt = dt->get(name);
    // The tag of every alternative is taken, also of the one written as the default.
    const std::string_view tag =
        alt->arity == 0 ? get_uitag(insn->dt, name, alt->index) : get_uotag(insn->dt, name, alt->index);
    const bool last = names->tail == nullptr;
    emit_switch_block(e, !has_else && last ? std::string("default: {") : case_head(tag), bodies->head);
    bodies = bodies->tail;
  }
  if (has_else) {
    e.out.indent();
    e.out.write_string("default: {");
    e.out.indent();
    emit(e, *insn->else_body);
    e.out.dedent();
    e.out.write_string("}");
    e.out.dedent();
  }
  e.out.write_string("}");
  return insn->k;
}

const Cont* emit_pvcase(Emitter& e, const Insn* insn) {
  if (insn->else_body) error("pvcase else-clause NYI");
  std::string line = "switch (get_case_noint (";
  append_reg(line, insn->reg);
  line += ")) {";
  e.out.write_string(line);
  List<const Symbol*> labels = insn->alts;
  List<std::int64_t> arities = insn->arities;
  for (InsnList bodies = insn->bodies; bodies;
       bodies = bodies->tail, labels = labels->tail, arities = arities->tail) {
    if (!labels || !arities) error("list index out of range");
    const Symbol* label = labels->head;
    // Also the last label, whose tag is not written, must have been built somewhere.
    const Maybe<std::int64_t> tag = alist_lookup(e.context.variant_labels, label);
    if (!tag) {
      // Looked up only for a label the typing never numbered, so accepted programs pay nothing.
      if (!member_eq_p(label, e.context.built_variant_labels)) error1("variant constructor never called", label);
      // The optimiser dropped every construction of it: no value reaches this alternative, which gets no
      // case line and no code.
      continue;
    }
    std::string head;
    if (bodies->tail == nullptr) {
      head = "default: {";
    } else {
      head = arities->head == 0 ? "case (UITAG(" : "case (UOTAG(";
      append_int(head, *tag);
      head += ")): {";
    }
    emit_switch_block(e, head, bodies->head);
  }
  e.out.write_string("}");
  return insn->k;
}

}  // namespace ombrel
