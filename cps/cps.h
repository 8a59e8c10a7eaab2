// The CPS conversion: the typed node tree to one instruction tree. The conversion is one recursive
// compiler in two halves that call each other: the dispatcher with the core nodes (literals,
// conditionals, functions, variables, C expressions, calls, primitive applications), and the cases,
// bindings, argument collection, stores, generators, lexical addressing and literal pool declared here
// for the half that fills them.
//
// compile(tail?, node, env, k) returns the stream that computes node's value into k's target and then
// goes on with k's instruction. Everything shares one Cps state for the whole conversion.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/containers.h"
#include "core/list.h"
#include "cps/insn.h"
#include "state/context.h"

namespace ombrel {

struct Node;
using NodeList = List<Node*>;

// ---- Lexical environments ----------------------------------------------------------------------------

enum class LenvKind : std::uint8_t { Empty = 0, Rib = 1, Reg = 2, Fat = 3 };

// The compile-time picture of the run-time environment chain, innermost first. Only ribs stand for
// tuples (variable i of a rib lives in slot i + 2), so only they count in depths.
struct Lenv {
  LenvKind kind = LenvKind::Empty;
  List<const Symbol*> names = nullptr;  // Rib, in binding order
  const Symbol* name = nullptr;         // Reg
  std::int64_t reg = -1;                // Reg
  std::int64_t label = 0;               // Fat: the fatbar number
  const Lenv* next = nullptr;           // all but Empty
  // Rib: a long rib (the top level's) is searched through a position table sorted by symbol index,
  // made at its first search; -1 until then, 0 for a rib short enough to scan.
  mutable std::int64_t index_size = -1;
  mutable const std::pair<std::int64_t, std::int64_t>* index = nullptr;  // (symbol index, position)
};

// The one lenv:empty, in which the whole program is compiled.
const Lenv* lenv_empty();
const Lenv* lenv_rib(List<const Symbol*> names, const Lenv* next);
const Lenv* lenv_reg(const Symbol* name, std::int64_t reg, const Lenv* next);
const Lenv* lenv_fat(std::int64_t label, const Lenv* next);

// env itself for no formals, else a rib of them over env.
const Lenv* extend_lenv(List<const Symbol*> formals, const Lenv* env);

enum class AddressKind : std::uint8_t { Local = 0, Top = 1, Reg = 2 };

// local {depth, index}: a tuple depth parent links up; top {index}: the top-level tuple; reg {register}.
struct Address {
  AddressKind kind = AddressKind::Top;
  std::int64_t depth = 0;
  std::int64_t index = 0;
  std::int64_t reg = -1;
};

// The position of the first name identical to `name`, plus i.
Maybe<std::int64_t> search_rib(const Symbol* name, std::int64_t i, List<const Symbol*> names);
// Called with depth 0; an unbound name ends the run with "unbound variable" and the name.
Address lexical_address(const Symbol* name, std::int64_t depth, const Lenv* env);

// ---- The conversion's state --------------------------------------------------------------------------

// One entry of the current-function stack: the function whose body is being compiled, its formals and
// the environment its body is compiled in. The bottom entry is `top`, the program body.
struct CurrentFunction {
  const Symbol* name;
  List<const Symbol*> formals;
  const Lenv* env;
};

struct Cps {
  Cps(Console& console_, Context& context_);

  Console& console;  // record signatures write their report here
  Context& context;  // registers, literal pool, record and label tables, variable records
  // Innermost first; starts as the one entry `top` over lenv:empty.
  List<CurrentFunction> functions;
  // Numbers the fatbar regions 0, 1, 2, ... in compilation order.
  std::int64_t fatbar_counter = 0;
  // Beside the context's record type table (kept for its order): the tag of each label list.
  std::map<std::vector<const Symbol*>, std::int64_t> record_tags;
  // Beside the variant label table, which typing made final: the number of each label.
  std::unordered_map<const Symbol*, std::int64_t> variant_numbers;
  bool variant_numbers_made = false;
  // Beside the literal pool, the record label table and the symbol literal table (kept for their
  // order): their lengths and the entries by key, made from the tables at first use.
  std::int64_t pool_length = 0;
  std::int64_t label_count = 0;
  std::unordered_map<const Symbol*, std::int64_t> label_codes;
  std::unordered_map<const Symbol*, std::int64_t> symbol_indices;
  bool literal_indexes_made = false;

  // cont over this conversion's register allocator.
  const Cont* cont(RegList free, const Generator& generator) { return ombrel::cont(context, free, generator); }
};

// Sets vflag-allocates on the function at the head of the current-function stack: the code being
// compiled puts objects on the heap, so that function starts with a heap check.
void mark_allocates(Cps& cps);

// ---- The dispatcher ----------------------------------------------------------------------------------

// In tail position k is first replaced by a continuation that returns its target, over k's free list.
const Insn* compile(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k);

// The driver's step: the start state, then compile(true, root, lenv:empty, cont((), gen-return)).
const Insn* cps_convert(Console& console, Context& context, Node* root);

// ---- Generators --------------------------------------------------------------------------------------

// ret(reg): what tail position and function bodies give to cont.
const Insn* gen_return(std::int64_t reg);

// How a call ends: with a frame (gen_invoke, which marks the current function) or without (gen_tail).
using CallGenerator = const Insn* (*)(Cps& cps, Maybe<const Symbol*> callee, std::int64_t fn, std::int64_t args,
                                      const Cont* k);
const Insn* gen_invoke(Cps& cps, Maybe<const Symbol*> callee, std::int64_t fn, std::int64_t args, const Cont* k);
const Insn* gen_tail(Cps& cps, Maybe<const Symbol*> callee, std::int64_t fn, std::int64_t args, const Cont* k);

// ---- Arguments and stores ----------------------------------------------------------------------------

// Given the argument registers in argument order, the instruction that uses them.
using ArgsFinisher = std::function<const Insn*(RegList regs)>;

// Each argument into a register of its own, the largest first (merge sort on size), every collected
// register kept live; ffun is called with the registers before any argument is compiled.
const Insn* collect_primargs(Cps& cps, NodeList args, const Lenv* env, const Cont* k, const ArgsFinisher& ffun);
// collect_primargs finishing with primop(name, params, type, regs, k).
const Insn* c_primargs(Cps& cps, NodeList args, const Symbol* name, const Sexp* params, const Type* type,
                       const Lenv* env, const Cont* k);
// collect_primargs finishing with trcall(depth, name, regs); k only supplies the live registers.
const Insn* c_trcall(Cps& cps, std::int64_t depth, const Symbol* name, NodeList args, const Lenv* env,
                     const Cont* k);
// Argument i onwards stored into slots offset + i + 1 ... of the object in `tuple`, in list order, each
// compiled over `free`; the last store goes on with k, whose target is not written.
const Insn* compile_store_args(Cps& cps, std::int64_t i, std::int64_t offset, NodeList args, std::int64_t tuple,
                               RegList free, const Lenv* env, const Cont* k);

// ---- Sequences, bindings, cases, match failure -------------------------------------------------------

// The last expression gets tail? and k; each earlier one a dead continuation over k's free list whose
// instruction is the code after it. An empty list ends the run with "empty sequence?".
const Insn* c_sequence(Cps& cps, bool tail, NodeList nodes, const Lenv* env, const Cont* k);
// A let or fix in a heap environment tuple (env, push, a stor per init, the body, pop); marks the
// current function.
const Insn* c_let_star(Cps& cps, bool tail, List<const Symbol*> names, NodeList inits, const Lenv* env,
                       const Cont* k);
// k with the registers added at the end of its free list; cont:nil ends the run with "add-free-regs".
const Cont* add_free_regs(const Cont* k, RegList regs);
// The continuation for a value left in r by an instruction that does not write k's target (the stores of
// an object, set): k itself when that target is r or dead; else a final move of r into it, as the body of
// a register let needs, whose k keeps a target from before the bound registers.
const Cont* deliver_to_target(std::int64_t r, const Cont* k);
// node:let: in registers when leaf, under five names and none escaping; else c_let_star.
const Insn* c_let(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k);
// node:fix: c_let_star.
const Insn* c_fix(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k);
// node:nvcase: nvcase for a declared datatype, pvcase for datatype nil.
const Insn* c_nvcase(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k);
// %fail: fail(the innermost fatbar's label, the ribs between); none ends the run with "%fail without
// fatbar?".
const Insn* c_fail(Cps& cps, const Lenv* env);

// ---- Record labels and the literal pool --------------------------------------------------------------

// Puts (label, the table's length) in front of the record label table unless the label is there.
void record_label_tag(Cps& cps, const Symbol* label);
// Appends to the literal pool; the index is the pool's length before.
std::int64_t add_literal(Cps& cps, const Literal* literal);
// The pool index recorded for key (the literal node's id), adding the literal when there is none.
std::int64_t get_literal_index(Cps& cps, const Literal* literal, std::int64_t key);
// The pool index of the symbol, adding its name string and then the symbol when it is new.
std::int64_t get_symbol_index(Cps& cps, const Symbol* symbol);
// Registers what a constant's parts need before the constant itself.
void scan_literals(Cps& cps, List<const Literal*> literals);

}  // namespace ombrel
