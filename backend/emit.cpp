/*
 * Writes the C statements of a program from its instruction graph. emit follows one stream in a
 * loop: emit_one writes an instruction's lines and answers the continuation to go on with, while
 * the branches of tests and the bodies of closures re-enter emit. Before the first line, emit_root
 * lets stretch_words fill the table of heap needs that emit_close and emit_invoke consult for
 * their heap checks. The C text keeps its state in the registers r0, r1 and so on, lenv for the
 * environment, k for the save frames and result for a returned value. Lines gather in a buffer
 * that emit_program flushes before the program's tail, or before it passes a failure on.
 */
#include "backend/emit.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "analysis/var_info.h"
#include "backend/backend_globals.h"
#include "backend/c_interop.h"
#include "backend/constants.h"
#include "backend/sections.h"
#include "core/depth_guard.h"
#include "core/fatal.h"
#include "core/library.h"
#include "types/parse_type.h"

namespace ombrel {

namespace {

constexpr std::string_view kImpossible =
    "Why, sometimes I've believed as many as six impossible things before breakfast.";

// Writes the lines into the file in large pieces: one write per line would dominate a big program.
class BufferedLines final : public LineWriter {
 public:
  // The spare 4096 bytes take the line that crosses the flush mark, so the buffer seldom has to
  // grow; a longer line merely makes it reallocate.
  explicit BufferedLines(OutputFile& out) : out_(out) { buffer_.reserve(kFlushAt + 4096); }
  void write_string(std::string_view text) override {
    // The indentation is written now, at the current level, since the level may be a different one
    // by the time the buffer is flushed.
    for (std::int64_t i = out_.level(); i > 0; --i) buffer_.append("  ");
    buffer_.append(text);
    buffer_.push_back('\n');
    if (buffer_.size() >= kFlushAt) flush();
  }
  void indent() override { out_.indent(); }
  void dedent() override { out_.dedent(); }
  void flush() {
    if (buffer_.empty()) return;
    std::string bytes;
    // The swap empties the buffer before copy runs. If copy throws, the flush in emit_program's
    // handler then finds nothing left and does not write the same bytes twice.
    bytes.swap(buffer_);
    out_.copy(bytes);
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  OutputFile& out_;
  std::string buffer_;
};

List<std::string_view> reg_text_list(RegList regs) {
  ListBuilder<std::string_view> b;
  for (std::int64_t r : each(regs)) {
    std::string s;
    append_reg(s, r);
    b.push(arena().copy(s));
  }
  return b.finish();
}

// An arrow with at least its result: a C expression with operands.
bool arrow_signature_p(const Type* sig) { return sig->is_pred(sym::arrow) && sig->args() != nullptr; }

// The operands wrapped by the signature's argument types, filled into the template.
std::string_view cexp_body(const Type* sig, std::string_view template_, RegList regs) {
  // The arrow's first argument is its result, so the operand types start at the tail. With int
  // operands in r3 and r5, the template "%0+%1" becomes unbox(r3)+unbox(r5).
  List<std::string_view> operands =
      map2([](const Type* t, std::string_view x) { return wrap_in(t, x); }, sig->args()->tail, reg_text_list(regs));
  return cexp_subst(template_, operands);
}

// ---- Dispatch, values and tests ----

const Cont* emit_ret(Emitter& e, const Insn* insn) {
  // ZOLT_RETURN takes the bare register number, not the name: r3 is returned by ZOLT_RETURN(3).
  std::string line = "ZOLT_RETURN(";
  append_int(line, insn->reg);
  line += ");";
  e.out.write_string(line);
  return cont_nil();
}

const Cont* emit_lit(Emitter& e, const Insn* insn) {
  const std::int64_t t = k_target(insn->k);
  // Encoded before the target is looked at, so a literal without an immediate form ends the run
  // even when nobody reads it. The integer 3 for r2 gives r2 = (object *) 7.
  const std::int64_t v = encode_immediate(insn->literal);
  std::string line;
  if (t < 0) {
    // A dead literal leaves only a C comment, which swallows the rest of the line.
    line = "// dead ";
  } else {
    append_reg(line, t);
  }
  line += " = (object *) ";
  append_int(line, v);
  line += ";";
  e.out.write_string(line);
  return insn->k;
}

const Cont* emit_litcon(Emitter& e, const Insn* insn) {
  const std::int64_t t = k_target(insn->k);
  if (t < 0) return insn->k;
  std::string line;
  append_reg(line, t);
  // A string constant is a struct, so its address is the value. The other constants are word
  // arrays whose word 0 already holds the value, either a pointer into the array or an immediate.
  if (insn->literal_kind == sym::string) {
    line += " = (object*) &constructed_";
    append_int(line, insn->index);
    line += ";";
  } else {
    line += " = (object *) constructed_";
    append_int(line, insn->index);
    line += "[0];";
  }
  e.out.write_string(line);
  return insn->k;
}

const Cont* emit_cexp(Emitter& e, const Insn* insn) {
  const std::int64_t t = k_target(insn->k);
  std::string_view value;
  if (arrow_signature_p(insn->sig)) {
    // A type-variable result is already a value, whatever type an inlined copy of the node was given;
    // otherwise the node's type decides.
    const Type* result = insn->sig->args()->head;
    value = wrap_out(result->is_tvar() ? result : insn->type, cexp_body(insn->sig, insn->template_, insn->regs));
  } else {
    // A constant: the template is copied as it stands, "%%" included.
    value = wrap_out(insn->sig, insn->template_);
  }
  std::string line;
  // Without a reader the expression still stands as a statement, since the C code may be there for
  // its effects.
  if (t >= 0) {
    append_reg(line, t);
    line += " = ";
  }
  line += value;
  line += ";";
  e.out.write_string(line);
  return insn->k;
}

// "if ZOLT_IS_TRUE(condition) {", then the two streams one level in, "} else {" between them.
void emit_if(Emitter& e, std::string_view condition, const Insn* then, const Insn* else_) {
  // No parentheses are written around the macro call, so ZOLT_IS_TRUE has to supply the ones that
  // a C if needs.
  std::string line = "if ZOLT_IS_TRUE(";
  line += condition;
  line += ") {";
  e.out.write_string(line);
  e.out.indent();
  emit(e, then);
  e.out.dedent();
  e.out.write_string("} else {");
  e.out.indent();
  emit(e, else_);
  e.out.dedent();
  e.out.write_string("}");
}

const Cont* emit_test(Emitter& e, const Insn* insn) {
  std::string reg;
  append_reg(reg, insn->reg);
  // Both branches are written in full first. One that ends in a jmp has put its value into the
  // join register and falls out of the braces into the code of insn->k.
  emit_if(e, reg, insn->then, insn->else_);
  return insn->k;
}

const Cont* emit_testcexp(Emitter& e, const Insn* insn) {
  if (!arrow_signature_p(insn->sig)) error(kImpossible);
  // emit_if tests a value, not a C truth, so the result is wrapped first: a bool template "%0<%1"
  // on int operands r1 and r2 is tested as ZOLT_TEST(unbox(r1)<unbox(r2)).
  const std::string_view condition =
      wrap_out(insn->sig->args()->head, cexp_body(insn->sig, insn->template_, insn->regs));
  emit_if(e, condition, insn->then, insn->else_);
  return insn->k;
}

const Cont* emit_jmp(Emitter& e, const Insn* insn) {
  // A negative target means that nobody reads the joined value. No goto is written in either case,
  // because the text after the closing brace is where control goes next.
  if (insn->target >= 0) {
    std::string line;
    append_reg(line, insn->target);
    line += "=";
    append_reg(line, insn->reg);
    line += ";";
    e.out.write_string(line);
  }
  return cont_nil();
}

// ---- Closures, variables and environments ----

// Room below limit for a stretch of `words` words, with the registers below nfree kept.
void write_ensure_heap(Emitter& e, std::int64_t nfree, std::int64_t words) {
  std::string line = "ensure_heap (";
  append_int(line, nfree);
  line += ", ";
  append_int(line, words - 1);
  line += ");";
  e.out.write_string(line);
}

// "label:" on a line of its own.
void write_label(Emitter& e, std::string_view label) {
  std::string line(label);
  line += ":";
  e.out.write_string(line);
}

const Cont* emit_close(Emitter& e, const Insn* insn) {
  const std::int64_t t = k_target(insn->k);
  const std::string_view f = gen_function_label(insn->name);
  // Taken before the body is written, so functions nested in the body get higher label numbers
  // than this one.
  const std::string_view l = backend_globals().new_label();
  std::string line = "// def ";
  line += insn->name->name;
  e.out.write_string(line);
  // The body stands in the middle of the enclosing code. This goto carries control past it, and
  // the body is entered only through its own label.
  line = "goto ";
  line += l;
  line += ";";
  e.out.write_string(line);
  write_label(e, f);
  e.out.indent();
  const std::int64_t need = stretch_words(insn->body, e.after_return);
  // A stretch too big for the head room asks for its exact need. A smaller one gets the plain
  // check when the function is flagged as allocating, and a function without the flag gets none.
  if (need > kHeadRoom) {
    // Registers hold nothing yet at the entry.
    write_ensure_heap(e, 0, need);
  } else if (vars_get_var(e.context, insn->name)->flags & (std::int64_t{1} << vflag_allocates)) {
    e.out.write_string("check_heap (0);");
  }
  emit(e, insn->body);
  e.out.dedent();
  write_label(e, l);
  // Nobody reads a dead closure: the definition stays, the object is not made.
  if (t >= 0) {
    line.clear();
    append_reg(line, t);
    // Word 1 takes the address of the code label, by GNU C's && operator, and word 2 the
    // environment of the definition. gen_call_line reads the two back from the same places.
    line += " = allocate (TC_CLOSURE, ";
    append_int(line, closure_size());
    line += ");";
    e.out.write_string(line);
    line.clear();
    append_reg(line, t);
    line += "[1] = &&";
    line += f;
    line += "; ";
    append_reg(line, t);
    line += "[2] = lenv;";
    e.out.write_string(line);
  }
  return insn->k;
}

// The tuple `depth` links up from lenv, or top; then the slot of variable index.
void append_variable(std::string& line, std::int64_t depth, std::int64_t index) {
  // Depth -1 stands for the outermost environment, reached through top without following links.
  if (depth == -1) {
    line += "top[";
  } else {
    line += "((object*";
    // One star per link lets each [1] yield a pointer again. Depth 2 and index 1 give ((object***)
    // lenv) [1][1][3]: two links up, then past the header and the link word to variable 1.
    for (std::int64_t i = 0; i < depth; ++i) line += "*";
    line += ") lenv) ";
    for (std::int64_t i = 0; i < depth; ++i) line += "[1]";
    line += "[";
  }
  append_int(line, index + 2);
  line += "]";
}

const Cont* emit_ref(Emitter& e, const Insn* insn) {
  const std::int64_t t = k_target(insn->k);
  // A load has no effect of its own, so a dead one is left out.
  if (t >= 0) {
    std::string line;
    append_reg(line, t);
    line += " = ";
    append_variable(line, insn->depth, insn->index);
    line += ";";
    e.out.write_string(line);
  }
  return insn->k;
}

const Cont* emit_set(Emitter& e, const Insn* insn) {
  std::string line;
  // Uses the same addressing as emit_ref, so the two agree on the slot of a variable for equal
  // depth and index.
  append_variable(line, insn->depth, insn->index);
  line += " = ";
  append_reg(line, insn->reg);
  line += ";";
  e.out.write_string(line);
  return insn->k;
}

const Cont* emit_env(Emitter& e, const Insn* insn) {
  const std::int64_t t = k_target(insn->k);
  // The conversion gives every environment a register; a dead one is never read.
  if (t < 0) return insn->k;
  std::string line;
  append_reg(line, t);
  line += " = allocate (TC_TUPLE, ";
  append_int(line, env_size(insn));
  line += ");";
  e.out.write_string(line);
  BackendGlobals& g = backend_globals();
  // The first environment in the order of writing becomes top, which append_variable uses for
  // depth -1. A dead environment has returned above and does not use up the flag, which belongs to
  // the whole run.
  if (g.first_environment) {
    g.first_environment = false;
    line = "top = ";
    append_reg(line, t);
    line += ";";
    e.out.write_string(line);
  }
  return insn->k;
}

const Cont* emit_alloc(Emitter& e, const Insn* insn) {
  const std::int64_t t = k_target(insn->k);
  if (t < 0) return insn->k;
  // An alternative without fields needs no object: tag 2 becomes the immediate UITAG(2), while
  // with fields it is the type code UOTAG(2) given to allocate. A raw tag is written as its number
  // in both forms.
  const bool immediate = alloc_words(insn) == 0;
  std::string tag;
  if (insn->tag.kind == AllocTagKind::Raw) {
    append_int(tag, insn->tag.number);
  } else {
    tag = immediate ? "UITAG(" : "UOTAG(";
    append_int(tag, insn->tag.number);
    tag += ")";
  }
  std::string line;
  append_reg(line, t);
  if (immediate) {
    line += " = (object*)";
    line += tag;
    line += ";";
  } else {
    line += " = allocate (";
    line += tag;
    line += ", ";
    append_int(line, alloc_size(insn));
    line += ");";
  }
  e.out.write_string(line);
  return insn->k;
}

const Cont* emit_stor(Emitter& e, const Insn* insn) {
  std::string line;
  append_reg(line, insn->tuple);
  line += "[";
  // The 1 skips the header word. Offset 1 and index 0 reach word 2, the one append_variable reads
  // for variable 0, so offset 1 leaves an environment's link word alone.
  append_int(line, insn->offset + insn->index + 1);
  line += "] = ";
  append_reg(line, insn->reg);
  line += ";";
  e.out.write_string(line);
  return insn->k;
}

// ---- Calls and continuation frames ----

std::string gen_call_line(Maybe<const Symbol*> callee, std::int64_t f, std::int64_t a) {
  // With an argument tuple, the tuple is linked in front of the closure's environment and becomes
  // lenv; for f = 2 and a = 4 that is r4[1] = r2[2]; lenv = r4. Without one (a negative), the
  // closure's environment serves directly.
  std::string line;
  if (a >= 0) {
    append_reg(line, a);
    line += "[1] = ";
    append_reg(line, f);
    line += "[2]; lenv = ";
    append_reg(line, a);
    line += "; ";
  } else {
    line += "lenv = ";
    append_reg(line, f);
    line += "[2]; ";
  }
  // A known callee is jumped to by the label that emit_close writes for the same name. The closure
  // register is still needed for its environment.
  if (callee) {
    line += "goto ";
    line += gen_function_label(*callee);
    line += ";";
  } else {
    line += "goto *";
    append_reg(line, f);
    line += "[1];";
  }
  return line;
}

// After a return only the frame's registers and the value are valid: a register below the highest of
// them may still point into a space from before a collection, so it is cleared before it becomes a root.
void write_room_after_return(Emitter& e, const std::vector<std::int64_t>& live, std::int64_t target,
                             std::int64_t words) {
  // For live registers 0 and 3 and target 1, nfree is 4 and only r2 is cleared. With no live
  // register and no target it is 0, and nothing is cleared.
  std::int64_t nfree = target + 1;
  for (std::int64_t r : live) nfree = std::max(nfree, r + 1);
  std::vector<bool> valid(static_cast<std::size_t>(nfree), false);
  for (std::int64_t r : live) valid[static_cast<std::size_t>(r)] = true;
  // The target counts as valid because emit_invoke has loaded it from result before calling this;
  // clearing it here would lose the call's value.
  if (target >= 0) valid[static_cast<std::size_t>(target)] = true;
  std::string line;
  for (std::int64_t r = 0; r < nfree; ++r) {
    if (valid[static_cast<std::size_t>(r)]) continue;
    if (!line.empty()) line += " ";
    append_reg(line, r);
    line += " = (object *) TC_NIL;";
  }
  if (!line.empty()) e.out.write_string(line);
  write_ensure_heap(e, nfree, words);
}

// The registers in ascending order, duplicates kept. A save frame can hold thousands of registers,
// one per pending operand, and live numbers are dense, so counting them costs the list's length where
// a comparison sort would cost a logarithm more per frame.
std::vector<std::int64_t> ascending_registers(RegList regs) {
  std::vector<std::int64_t> v = to_vector(regs);
  if (v.empty()) return v;
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  const std::int64_t low = *lo, span = *hi - *lo;
  // Widely spread numbers are sorted instead, which keeps the count array in proportion to the
  // list: three registers are counted up to a span of 70.
  if (span > static_cast<std::int64_t>(2 * v.size() + 64)) {
    std::sort(v.begin(), v.end());
    return v;
  }
  std::vector<std::uint32_t> count(static_cast<std::size_t>(span) + 1, 0);
  for (std::int64_t r : v) ++count[static_cast<std::size_t>(r - low)];
  std::size_t j = 0;
  // The list is rebuilt in place from the counts, which is possible because low and span were
  // taken out as numbers before.
  for (std::size_t i = 0; i < count.size(); ++i)
    for (std::uint32_t c = count[i]; c > 0; --c) v[j++] = low + static_cast<std::int64_t>(i);
  return v;
}

const Cont* emit_invoke(Emitter& e, const Insn* insn) {
  // What the continuation still reads has to survive the callee, which uses the same registers.
  // The save and restore loops below both walk this list, so slot j + 4 means the same register in
  // each.
  const std::vector<std::int64_t> live = ascending_registers(k_free(insn->k));
  const std::string_view l = backend_globals().new_label();
  const std::int64_t target = k_target(insn->k);

  std::string line = "t = allocate (TC_SAVE, ";
  append_int(line, frame_size(insn));
  line += ");";
  e.out.write_string(line);

  // Words 1 to 3 hold the previous frame, the environment and the return label. Live registers 2
  // and 5 then go to t[4] and t[5].
  line = "t[1] = k; t[2] = lenv; t[3] = &&";
  line += l;
  line += "; ";
  std::int64_t j = 0;
  for (std::int64_t r : live) {
    if (j > 0) line += "; ";
    line += "t[";
    append_int(line, j + 4);
    line += "] = ";
    append_reg(line, r);
    ++j;
  }
  // k moves to the new frame only after t[1] has kept the old one; with the steps swapped, the
  // frame would link to itself.
  line += "; k = t;";
  e.out.write_string(line);

  // The call overwrites lenv, so it has to follow the line that saves lenv in the frame.
  e.out.write_string(gen_call_line(insn->callee, insn->fn, insn->args));

  write_label(e, l);

  line.clear();
  j = 0;
  for (std::int64_t r : live) {
    if (j > 0) line += "; ";
    append_reg(line, r);
    line += " = k[";
    append_int(line, j + 4);
    line += "]";
    ++j;
  }
  // Everything is read through k, so k is replaced last, which drops the frame. With no live
  // registers the line begins with an empty statement, which C allows.
  line += "; lenv = k[2]; k = k[1];";
  e.out.write_string(line);

  // Follows the restore line, so no reloaded register can overwrite the returned value.
  if (target >= 0) {
    line.clear();
    append_reg(line, target);
    line += " = result;";
    e.out.write_string(line);
  }
  // Comes last, when the registers, lenv, k and the result are all in place for a possible
  // collection.
  if (const auto need = e.after_return.find(insn); need != e.after_return.end() && need->second > kHeadRoom)
    write_room_after_return(e, live, target, need->second);
  return insn->k;
}

const Cont* emit_tail(Emitter& e, const Insn* insn) {
  // No save frame is made and k stays as it is, so the callee returns straight to the caller of
  // this function.
  e.out.write_string(gen_call_line(insn->callee, insn->fn, insn->args));
  return cont_nil();
}

const Cont* emit_trcall(Emitter& e, const Insn* insn) {
  const std::int64_t n = static_cast<std::int64_t>(length(insn->regs));
  // With arguments, the climb stops at the function's own argument tuple, whose slots are then
  // reused. Without any, it goes one link further, to the closure's environment. Depth 3 with two
  // arguments climbs 2 links, with none it climbs 3.
  const std::int64_t c = n > 0 ? insn->depth - 1 : insn->depth;
  std::string line;
  if (c > 0) {
    line = "lenv = ((object ";
    for (std::int64_t i = 0; i < c; ++i) line += "*";
    line += ")lenv)";
    for (std::int64_t i = 0; i < c; ++i) line += "[1]";
    line += ";";
    e.out.write_string(line);
  }
  std::int64_t j = 0;
  for (std::int64_t r : each(insn->regs)) {
    line = "lenv[";
    // Arguments start at word 2, as in append_variable. Their values are already in registers, so
    // overwriting the old slots in turn loses nothing that is still to be stored.
    append_int(line, j + 2);
    line += "] = ";
    append_reg(line, r);
    line += ";";
    e.out.write_string(line);
    ++j;
  }
  line = "goto ";
  // Jumps to the label at the function's entry, so a heap check written there runs again on every
  // round.
  line += gen_function_label(insn->name);
  line += ";";
  e.out.write_string(line);
  return cont_nil();
}

const Cont* emit_push(Emitter& e, const Insn* insn) {
  std::string line;
  append_reg(line, insn->reg);
  // The old environment is stored in the tuple's link word before lenv moves on to the tuple;
  // emit_pop goes back along this link.
  line += "[1] = lenv; lenv = ";
  append_reg(line, insn->reg);
  line += ";";
  e.out.write_string(line);
  return insn->k;
}

const Cont* emit_pop(Emitter& e, const Insn* insn) {
  // The pushed environment is dropped whether or not the value is read; only the copy into the
  // target depends on a reader.
  const std::int64_t t = k_target(insn->k);
  e.out.write_string("lenv = lenv[1];");
  if (t >= 0) {
    std::string line;
    append_reg(line, t);
    line += " = ";
    append_reg(line, insn->reg);
    line += ";";
    e.out.write_string(line);
  }
  return insn->k;
}

// ---- Primitives for C data, heap and records ----

std::int64_t first_reg(const Insn* insn) {
  if (!insn->regs) error("car");
  return insn->regs->head;
}

// The element of buffer register b at the unboxed index register i, as elements of C type c.
std::string buffer_element(std::string_view c, std::int64_t b, std::int64_t i) {
  // The +1 steps over the header word before the cast to the element type. For uint8_t, r1 and r2
  // the text is (((uint8_t*)(((zolt_int*)r1)+1))[unbox(r2)]), which can stand on both sides of an
  // assignment.
  std::string s = "(((";
  s += c;
  s += "*)(((zolt_int*)";
  append_reg(s, b);
  s += ")+1))[unbox(";
  append_reg(s, i);
  s += ")])";
  return s;
}

// The buffer records no element count: its data words bound the index.
void write_buffer_range_check(Emitter& e, std::string_view c, std::int64_t b, std::int64_t i) {
  // The words are turned into bytes before the division, so the bound is right for elements
  // smaller or larger than a word: 2 words of 8 bytes hold 4 elements of 4 bytes.
  std::string line = "range_check (GET_TUPLE_LENGTH(*(object*)";
  append_reg(line, b);
  line += ") * sizeof (object) / sizeof (";
  line += c;
  line += "), unbox(";
  append_reg(line, i);
  line += "));";
  e.out.write_string(line);
}

std::string lookup_cast(const Type* t, const Type* v, std::string_view x) {
  // Only an int going into one of the C integer types can be cast; for uint8_t and r3 the text is
  // ((uint8_t)unbox(r3)). Every other pair ends the run.
  if (t->is_pred() && v->is_pred() && v->name() == sym::int_) {
    if (!member_eq_p(t->name(), backend_globals().c_integer_type_names))
      error1("lookup-cast: can't cast from int to: ", t->name());
    std::string s = "((";
    s += t->name()->name;
    s += ")unbox(";
    s += x;
    s += "))";
    return s;
  }
  error1("lookup-cast: unable to cast between types: ", Pair<const Type*, const Type*>{t, v});
}

void emit_cset(Emitter& e, const Insn* insn) {
  const RegList r = insn->regs;
  const Type* elt = insn->type->args()->head;
  const Type* val = insn->type->args()->tail->head;
  std::string x;
  append_reg(x, r->tail->tail->head);
  // The cast is made before any line is written, so a value type that cannot be stored ends the
  // run without leaving a lone range check behind.
  const std::string cast = lookup_cast(elt, val, x);
  const std::string c = type_repr(elt);
  write_buffer_range_check(e, c, r->head, r->tail->head);
  std::string line = buffer_element(c, r->head, r->tail->head);
  line += " = ";
  line += cast;
  line += ";";
  e.out.write_string(line);
}

void emit_cget(Emitter& e, const Insn* insn, std::int64_t target) {
  // A dead read writes nothing, its range check included.
  if (target < 0) return;
  const RegList r = insn->regs;
  const std::string c = type_repr(insn->type);
  const std::string access = buffer_element(c, r->head, r->tail->head);
  write_buffer_range_check(e, c, r->head, r->tail->head);
  std::string line;
  append_reg(line, target);
  line += " = ";
  line += wrap_out(insn->type, access);
  line += ";";
  e.out.write_string(line);
}

void emit_exit(Emitter& e, const Insn* insn) {
  // Leaves through Lreturn with the value in result, without going back through the frames in k.
  std::string line = "ZOLT_UNDEFINED; result=";
  append_reg(line, first_reg(insn));
  line += "; goto Lreturn;";
  e.out.write_string(line);
}

void emit_callocate(Emitter& e, const Insn* insn, std::int64_t target) {
  TvarTable tvars;
  const Type* t = parse_type_star(insn->params, tvars);
  if (target < 0) error1("%callocate: dead target?", t);
  const std::string_view c = ombrel_type_to_c_type(t);
  const std::int64_t n = first_reg(insn);
  std::string line;
  append_reg(line, target);
  // The element count is unboxed when the C program runs, and HOW_MANY turns the byte size into a
  // number of object-sized words.
  line += " = alloc_no_clear (TC_BUFFER, HOW_MANY (sizeof (";
  line += c;
  line += ") * unbox(";
  append_reg(line, n);
  line += "), sizeof (object)));";
  e.out.write_string(line);
}

void emit_ensure_heap(Emitter& e, const Insn* insn) {
  // One more than the highest live register: a free list with a gap still keeps every register in it.
  std::int64_t n = 0;
  // Live registers 1 and 4 give 5. Unlike in write_ensure_heap, the amount of room comes from a
  // register at run time.
  for (std::int64_t r : each(k_free(insn->k))) n = std::max(n, r + 1);
  const std::int64_t s = first_reg(insn);
  std::string line = "ensure_heap (";
  append_int(line, n);
  line += ", unbox(";
  append_reg(line, s);
  line += "));";
  e.out.write_string(line);
}

void emit_record_field(Emitter& e, const Insn* insn, std::int64_t target, bool set) {
  // params: (label (signature ...)); regs: (record value) or (record).
  const Sexp* p = insn->params;
  if (!p || !p->is(SexpKind::List) || !p->items) primop_error(insn);
  const SexpList items = p->items;
  if (!items->head->is(SexpKind::Symbol) || !items->tail || !items->tail->head->is(SexpKind::List) ||
      items->tail->tail)
    primop_error(insn);
  const Symbol* label = items->head->sym;
  const SexpList signature = items->tail->head->items;
  const std::size_t nregs = length(insn->regs);
  if (nregs != (set ? 2u : 1u)) primop_error(insn);

  const std::int64_t code = lookup_label_code(label, e.context);
  // Done before a dead read returns, so a signature item that is not a symbol ends the run even if
  // the field is never used.
  const Maybe<List<const Symbol*>> guess = guess_record_type(e.context, signature);
  if (!set && target < 0) return;

  const std::int64_t a = insn->regs->head;
  std::string line;
  if (!set) {
    append_reg(line, target);
    line += " = ";
  }
  line += "((zolt_vector*)";
  append_reg(line, a);
  line += ")->val[";
  // With one fitting record type the label's place in its list is the slot. Otherwise the C
  // program finds the slot at run time from the record's type code and the label's code.
  if (guess) {
    append_int(line, index_eq(label, *guess));
  } else {
    line += "lookup_field((GET_TYPECODE(*";
    append_reg(line, a);
    line += ")-TC_USEROBJ)>>2,";
    append_int(line, code);
    line += ")";
  }
  line += "]";
  if (set) {
    line += " = ";
    append_reg(line, insn->regs->tail->head);
  }
  line += ";";
  e.out.write_string(line);
}

const Cont* emit_primop(Emitter& e, const Insn* insn) {
  const std::int64_t target = k_target(insn->k);
  const std::int64_t nargs = static_cast<std::int64_t>(length(insn->regs));
  const Symbol* name = insn->name;
  if (name == sym::cset) {
    const Type* t = insn->type;
    // emit_cset takes its registers and types from the lists without looking, so their number and
    // shape have to be settled here.
    if (nargs != 3 || !t || !t->is_pred(sym::arrow) || length(t->args()) != 2) primop_error(insn);
    emit_cset(e, insn);
  } else if (name == sym::cget) {
    if (nargs != 2 || !insn->type) primop_error(insn);
    emit_cget(e, insn, target);
  } else if (name == sym::exit) {
    emit_exit(e, insn);
  } else if (name == sym::callocate) {
    emit_callocate(e, insn, target);
  } else if (name == sym::ensure_heap) {
    emit_ensure_heap(e, insn);
  } else if (name == sym::record_set) {
    emit_record_field(e, insn, target, true);
  } else if (name == sym::record_get) {
    emit_record_field(e, insn, target, false);
  } else if (name == sym::array_set) {
    emit_array_set(e, insn, target, nargs);
  } else if (name == sym::array_ref) {
    emit_array_ref(e, insn, target, nargs);
  } else if (name == sym::make_vector) {
    emit_make_vector(e, insn, target, nargs);
  } else if (name == sym::nvget) {
    emit_nvget(e, insn, target, nargs);
  } else if (name == sym::dtcon) {
    emit_dtcon(e, insn, target);
  } else {
    primop_error(insn);
  }
  return insn->k;
}

// One instruction's lines; answers the continuation to go on with.
const Cont* emit_one(Emitter& e, const Insn* insn) {
  // The default stands for the one kind left over, so a new instruction kind without a case of its
  // own would silently go to emit_pvcase.
  switch (insn->kind) {
    case InsnKind::Ret: return emit_ret(e, insn);
    case InsnKind::Lit: return emit_lit(e, insn);
    case InsnKind::Litcon: return emit_litcon(e, insn);
    case InsnKind::Cexp: return emit_cexp(e, insn);
    case InsnKind::Test: return emit_test(e, insn);
    case InsnKind::Testcexp: return emit_testcexp(e, insn);
    case InsnKind::Jmp: return emit_jmp(e, insn);
    case InsnKind::Close: return emit_close(e, insn);
    case InsnKind::Ref: return emit_ref(e, insn);
    case InsnKind::Set: return emit_set(e, insn);
    case InsnKind::Env: return emit_env(e, insn);
    case InsnKind::Alloc: return emit_alloc(e, insn);
    case InsnKind::Stor: return emit_stor(e, insn);
    case InsnKind::Invoke: return emit_invoke(e, insn);
    case InsnKind::Tail: return emit_tail(e, insn);
    case InsnKind::Trcall: return emit_trcall(e, insn);
    case InsnKind::Push: return emit_push(e, insn);
    case InsnKind::Pop: return emit_pop(e, insn);
    case InsnKind::Primop: return emit_primop(e, insn);
    case InsnKind::Move: return emit_move(e, insn);
    case InsnKind::Fatbar: return emit_fatbar(e, insn);
    case InsnKind::Fail: return emit_fail(e, insn);
    case InsnKind::Nvcase: return emit_nvcase(e, insn);
    default: return emit_pvcase(e, insn);
  }
}

}  // namespace

void append_int(std::string& line, std::int64_t n) {
  // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run out
  // of room and its error code needs no test.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  line.append(buf, r.ptr);
}

void append_reg(std::string& line, std::int64_t n) {
  // A dead target of -1 would come out as r-1, which C reads as a subtraction; callers test the
  // target first.
  line.push_back('r');
  append_int(line, n);
}

void primop_error(const Insn* insn) { error1("primop", insn->name); }

void emit(Emitter& e, const Insn* insn) {
  // Following continuations in the loop takes no stack, however long the stream. Only nested
  // streams recurse, and the guard counts those.
  DepthGuard guard;
  for (;;) {
    const Cont* k = emit_one(e, insn);
    // Reached after a return, a jmp or a call in tail position, which have nothing behind them in
    // their stream.
    if (k->kind == ContKind::Nil) return;
    insn = k->insn;
  }
}

void emit_root(Emitter& e, const Insn* root) {
  // Called for the entries it leaves in after_return; the answer for the root itself is not used.
  // It has to precede emit, which reads the table as it goes.
  stretch_words(root, e.after_return);
  emit(e, root);
}

void emit_program(OutputFile& out, Context& context, const Insn* root) {
  BufferedLines lines(out);
  Emitter e{lines, context};
  try {
    emit_root(e, root);
  } catch (...) {
    // The lines before the failure belong in the file.
    lines.flush();
    throw;
  }
  // The tail is written to the file directly, so the buffered lines have to be there first.
  lines.flush();
  emit_program_tail(out);
}

}  // namespace ombrel
