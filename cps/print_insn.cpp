/*
 * Writes an instruction tree to the console as indented text, one line per instruction. stream
 * moves along the continuations at one depth; for each instruction, line writes the target
 * register and calls operands, which goes back into stream for nested code one level deeper.
 * Nested code therefore appears between an instruction and its successor. The text gathers in a
 * shared printer buffer and reaches the console in large pieces.
 */
#include "cps/print_insn.h"

#include "core/depth_guard.h"
#include "core/print.h"
#include "front/sexp_print.h"
#include "nodes/node.h"
#include "types/type.h"

namespace ombrel {

namespace {

// Holds a reference to the console, which must outlive it because the destructor still writes
// there.
class Listing {
 public:
  explicit Listing(Console& console) : console_(console) {}
  // Writes whatever has gathered since the last flush; for a short listing that is the whole text.
  ~Listing() { console_ << p_.out; }

  // A stream is followed as a loop; only nested streams recurse.
  void stream(const Insn* insn, int depth) {
    // Lives as long as the loop, so it counts nested streams and not the instructions in one
    // stream.
    DepthGuard guard;
    while (insn) insn = line(insn, depth);
  }

 private:
  // 65536 characters. The size is tested only at the start of a line, so the buffer can run over
  // by the text of one line.
  static constexpr std::size_t kFlushAt = 1 << 16;

  // The line of insn and its nested listings; answers the next instruction of the stream, if any.
  const Insn* line(const Insn* insn, int depth) {
    if (p_.out.size() >= kFlushAt) {
      console_ << p_.out;
      p_.out.clear();
    }
    const Cont* k = ends_stream(insn->kind) ? nullptr : insn->k;
    // The newline comes first, so a listing begins with one and does not end with one.
    p_.put('\n');
    for (int i = 0; i < depth; ++i) p_.put("  ");
    // A literal going to register 3 starts with "3 lit"; a dropped value (target -1) or an
    // instruction that ends its stream starts with "- ", as in "- ret 3".
    if (k && k->kind == ContKind::K && k->target >= 0) {
      p_.integer(k->target);
      p_.put(' ');
    } else {
      p_.put("- ");
    }
    // Must come before the return: it also prints the nested streams, which belong ahead of the
    // next instruction.
    operands(insn, depth);
    return k && k->kind == ContKind::K ? k->insn : nullptr;
  }

  // Has to agree with the builders that call make without a continuation.
  static bool ends_stream(InsnKind kind) {
    switch (kind) {
      case InsnKind::Ret:
      case InsnKind::Jmp:
      case InsnKind::Tail:
      case InsnKind::Trcall:
      case InsnKind::Fail: return true;
      default: return false;
    }
  }

  // Leaves a space behind it, as the other operand helpers do. Cases that write with p_.integer
  // directly, such as ret and test, end without one.
  void num(std::int64_t n) {
    p_.integer(n);
    p_.put(' ');
  }
  void sym(const Symbol* s) {
    dump(p_, s, 0);
    p_.put(' ');
  }
  template <class T>
  void list(List<T> l) {
    dump(p_, l, 0);
    p_.put(' ');
  }
  // Goes through dump, whereas text below puts the characters out as they are.
  void str(std::string_view s) {
    dump(p_, s, 0);
    p_.put(' ');
  }
  void text(std::string_view s) {
    p_.put(s);
    p_.put(' ');
  }
  // An unknown function still prints a mark of its own, so fn and args keep their places on the
  // line.
  void callee(Maybe<const Symbol*> name) {
    if (name) {
      dump_user_object(p_, 0, 0, *name);
    } else {
      dump(p_, Tag{1}, 0);
    }
    p_.put(' ');
  }
  void nested(const Insn* insn, int depth) { stream(insn, depth); }
  void nested_all(InsnList l, int depth) {
    for (const Insn* x : each(l)) stream(x, depth);
  }
  // An absent else prints nothing. It shows only in the count: as many nested streams as
  // alternatives means there is no else.
  void nested_maybe(Maybe<const Insn*> m, int depth) {
    if (m) stream(*m, depth);
  }

  // Nested streams must come last in each case. They begin new lines, so an operand written after
  // them would end up on the last nested line.
  void operands(const Insn* x, int depth) {
    switch (x->kind) {
      case InsnKind::Ret:
        p_.put("ret ");
        p_.integer(x->reg);
        break;
      case InsnKind::Lit:
        p_.put("lit ");
        text(literal_to_string(x->literal));
        break;
      case InsnKind::Litcon:
        p_.put("litcon ");
        num(x->index);
        sym(x->literal_kind);
        break;
      case InsnKind::Cexp:
        p_.put("cexp ");
        text(type_repr(x->sig));
        text(type_repr(x->type));
        str(x->template_);
        list(x->regs);
        break;
      case InsnKind::Test:
        p_.put("test ");
        p_.integer(x->reg);
        nested(x->then, depth + 1);
        nested(x->else_, depth + 1);
        break;
      // The registers come first here, while cexp prints them last.
      case InsnKind::Testcexp:
        p_.put("testcexp ");
        list(x->regs);
        text(type_repr(x->sig));
        str(x->template_);
        nested(x->then, depth + 1);
        nested(x->else_, depth + 1);
        break;
      // Only the target is shown; the register that holds the value is left out.
      case InsnKind::Jmp:
        p_.put("jmp ");
        p_.integer(x->target);
        break;
      case InsnKind::Close:
        p_.put("close ");
        dump(p_, x->name, 0);
        nested(x->body, depth + 1);
        break;
      case InsnKind::Ref:
        p_.put("ref ");
        num(x->depth);
        num(x->index);
        break;
      case InsnKind::Set:
        p_.put("set ");
        num(x->depth);
        num(x->index);
        num(x->reg);
        break;
      case InsnKind::Env:
        p_.put("env ");
        num(x->size);
        break;
      case InsnKind::Alloc:
        p_.put("alloc ");
        // The number of the AllocTagKind goes into the text, 0 for raw and 1 for user, so
        // renumbering the enum changes the listing.
        dump_user_object(p_, static_cast<int>(x->tag.kind), 0, x->tag.number);
        p_.put(' ');
        num(x->size);
        break;
      case InsnKind::Stor:
        p_.put("stor ");
        num(x->offset);
        num(x->reg);
        num(x->tuple);
        num(x->index);
        break;
      case InsnKind::Invoke:
        p_.put("invoke ");
        callee(x->callee);
        num(x->fn);
        num(x->args);
        break;
      case InsnKind::Tail:
        p_.put("tail ");
        callee(x->callee);
        num(x->fn);
        num(x->args);
        break;
      case InsnKind::Trcall:
        p_.put("trcall ");
        num(x->depth);
        sym(x->name);
        list(x->regs);
        break;
      case InsnKind::Push:
        p_.put("push ");
        num(x->reg);
        break;
      case InsnKind::Pop:
        p_.put("pop ");
        num(x->reg);
        break;
      case InsnKind::Primop:
        p_.put("primop ");
        sym(x->name);
        // No params read as the empty list.
        text(x->params ? repr(x->params) : std::string("()"));
        text(type_repr(x->type));
        list(x->regs);
        break;
      case InsnKind::Move:
        p_.put("move ");
        num(x->dst);
        num(x->src);
        break;
      case InsnKind::Fatbar:
        p_.put("fatbar ");
        num(x->label);
        nested(x->alt0, depth + 1);
        nested(x->alt1, depth + 1);
        break;
      case InsnKind::Fail:
        p_.put("fail ");
        num(x->label);
        num(x->npop);
        break;
      case InsnKind::Nvcase:
        p_.put("nvcase ");
        num(x->reg);
        sym(x->dt);
        list(x->alts);
        nested_all(x->bodies, depth + 1);
        nested_maybe(x->else_body, depth + 1);
        break;
      // A new InsnKind without a case of its own would be printed as a pvcase.
      default:  // pvcase
        p_.put("pvcase ");
        num(x->reg);
        list(x->alts);
        list(x->arities);
        nested_all(x->bodies, depth + 1);
        nested_maybe(x->else_body, depth + 1);
        break;
    }
  }

  Console& console_;
  Printer p_;
};

}  // namespace

// depth is the starting indentation, two spaces a level. The remaining text is written when
// listing goes out of scope; a null insn prints no lines.
void print_insn(Console& console, const Insn* insn, int depth) {
  Listing listing(console);
  listing.stream(insn, depth);
}

}  // namespace ombrel
