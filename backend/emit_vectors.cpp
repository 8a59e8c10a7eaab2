// The primitives on vectors and constructed values: element access behind a bounds check, vector
// creation, the field read of a constructed value and datatype construction. Each tests its operands
// before it writes anything; a value nobody reads is not assigned (only a bounds check stays).
#include <string>

#include "backend/c_interop.h"
#include "backend/emit.h"
#include "core/fatal.h"
#include "transform/datatype.h"

namespace ombrel {

namespace {

// "range_check (GET_TUPLE_LENGTH(*(object*)rV), unbox(rI));"
void write_vector_range_check(Emitter& e, std::int64_t vec, std::int64_t idx) {
  std::string line = "range_check (GET_TUPLE_LENGTH(*(object*)";
  append_reg(line, vec);
  line += "), unbox(";
  append_reg(line, idx);
  line += "));";
  e.out.write_string(line);
}

// "((zolt_vector*)rV)->val[unbox(rI)]"
void append_element(std::string& line, std::int64_t vec, std::int64_t idx) {
  line += "((zolt_vector*)";
  append_reg(line, vec);
  line += ")->val[unbox(";
  append_reg(line, idx);
  line += ")]";
}

}  // namespace

void emit_array_set(Emitter& e, const Insn* insn, std::int64_t, std::int64_t nargs) {
  if (nargs != 3) primop_error(insn);
  const RegList r = insn->regs;
  const std::int64_t vec = r->head, idx = r->tail->head, val = r->tail->tail->head;
  write_vector_range_check(e, vec, idx);
  std::string line;
  append_element(line, vec, idx);
  line += " = ";
  append_reg(line, val);
  line += ";";
  e.out.write_string(line);
}

void emit_array_ref(Emitter& e, const Insn* insn, std::int64_t target, std::int64_t nargs) {
  if (nargs != 2) primop_error(insn);
  const std::int64_t vec = insn->regs->head, idx = insn->regs->tail->head;
  // The check stays for a dead target: an index out of range still stops the program.
  write_vector_range_check(e, vec, idx);
  if (target < 0) return;
  std::string line;
  append_reg(line, target);
  line += " = ";
  append_element(line, vec, idx);
  line += ";";
  e.out.write_string(line);
}

void emit_make_vector(Emitter& e, const Insn* insn, std::int64_t target, std::int64_t nargs) {
  if (nargs != 2) primop_error(insn);
  if (target < 0) return;
  const std::int64_t n = insn->regs->head, init = insn->regs->tail->head;
  // The target is written last in both branches: it may be one of the operand registers.
  std::string line = "if (unbox(";
  append_reg(line, n);
  line += ") == 0) { ";
  append_reg(line, target);
  line += " = (object *) TC_EMPTY_VECTOR; } else {";
  e.out.write_string(line);
  line = "  t = alloc_no_clear (TC_VECTOR, unbox(";
  append_reg(line, n);
  line += "));";
  e.out.write_string(line);
  line = "  for (i=0; i<unbox(";
  append_reg(line, n);
  line += "); i++) { t[i+1] = ";
  append_reg(line, init);
  line += "; }";
  e.out.write_string(line);
  line = "  ";
  append_reg(line, target);
  line += " = t;";
  e.out.write_string(line);
  e.out.write_string("}");
}

void emit_nvget(Emitter& e, const Insn* insn, std::int64_t target, std::int64_t nargs) {
  // params: (dt:alt index arity); only the index is read.
  const Sexp* p = insn->params;
  if (!p || !p->is(SexpKind::List)) primop_error(insn);
  const SexpList items = p->items;
  if (length(items) != 3 || !items->tail->head->is(SexpKind::Int)) primop_error(insn);
  if (nargs != 1) primop_error(insn);
  if (target < 0) return;
  std::string line;
  append_reg(line, target);
  line += " = UOBJ_GET(";
  append_reg(line, insn->regs->head);
  line += ",";
  append_int(line, items->tail->head->number);
  line += ");";
  e.out.write_string(line);
}

void emit_dtcon(Emitter& e, const Insn* insn, std::int64_t target) {
  const Sexp* p = insn->params;
  if (!p || !p->is(SexpKind::Constructor)) primop_error(insn);
  const Symbol* dt_name = p->sym;
  const Symbol* alt_name = p->sym2;
  const Maybe<const Datatype*> dt = alist_lookup(e.context.datatypes, dt_name);
  if (!dt) error1("emit-primop: no such datatype", dt_name);
  const std::int64_t index = (*dt)->get(alt_name)->index;
  // A value nobody reads: its lookups still stand, nothing is built.
  if (target < 0) return;
  std::string line;
  if (dtcon_words(insn) == 0) {
    append_reg(line, target);
    line += " = (object*)";
    line += get_uitag(dt_name, alt_name, index);
    line += ";";
    e.out.write_string(line);
    return;
  }
  line = "t = alloc_no_clear (";
  line += get_uotag(dt_name, alt_name, index);
  line += ",";
  append_int(line, dtcon_size(insn));
  line += ");";
  e.out.write_string(line);
  std::int64_t j = 1;
  for (std::int64_t r : each(insn->regs)) {
    line = "t[";
    append_int(line, j++);
    line += "] = ";
    append_reg(line, r);
    line += ";";
    e.out.write_string(line);
  }
  line.clear();
  append_reg(line, target);
  line += " = t;";
  e.out.write_string(line);
}

}  // namespace ombrel
