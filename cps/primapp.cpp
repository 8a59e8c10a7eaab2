/*
 * Turns a primitive application into instructions, choosing the route by the primitive's name.
 * Most primitives go straight to c_primargs with their own params and type; buffer stores and
 * record field access go there too, but with a type or params worked out from the operands' types.
 * Record literals and variants with arguments meet in alloc_and_store, which allocates the object
 * and fills it. Record tags and variant numbers live in the Cps state, so they carry over from one
 * application to the next.
 */
#include "cps/primapp.h"

#include <string_view>
#include <vector>

#include "core/fatal.h"
#include "core/lists.h"
#include "core/strings.h"
#include "nodes/node.h"
#include "nodes/node_report.h"
#include "types/record_sig.h"
#include "types/type.h"

namespace ombrel {

namespace {

// The message when the first operand of a cset does not have a buffer type with exactly one
// argument.
constexpr std::string_view kImpossible =
    "Why, sometimes I've believed as many as six impossible things before breakfast.";

// The primitive receives a made-up arrow type in place of the node's own, so that one type operand
// carries both the element type and the type of the stored value.
const Insn* c_cset(Cps& cps, Node* node, const Lenv* env, const Cont* k) {
  const Type* value = nth(node->subs, 2)->type;
  const Type* buffer = nth(node->subs, 0)->type;
  // The order matters: args() must be known to be non-null before its tail is read.
  if (!buffer->is_pred(sym::buffer) || !buffer->args() || buffer->args()->tail) error(kImpossible);
  // A buffer of a with a value of type b gives the arrow from a to b.
  const Type* carrier = pred(sym::arrow, cons(buffer->args()->head, cons(value, TypeList{nullptr})));
  return c_primargs(cps, node->subs, sym::cset, node->t->params, carrier, env, k);
}

// (label (sig...)): the field and the labels of the record's present fields, `...` for an open row.
const Insn* c_record_field(Cps& cps, Node* node, const Symbol* name, const Lenv* env, const Cont* k) {
  const Type* record = nth(node->subs, 0)->type;
  List<const Symbol*> sig = get_record_sig(cps.console, record);
  const Sexp* sig_sexp = sexp_list(map([](const Symbol* s) { return sexp_symbol(s); }, sig));
  // For label y and a signature of x and y, the params become (y (x y)).
  const Sexp* params = sexp_list(cons(node->t->params, cons(sig_sexp, SexpList{nullptr})));
  return c_primargs(cps, node->subs, name, params, node->type, env, k);
}

// The code after the fatbar stays in k, built once. Each alternative gets a continuation of its
// own that only jumps to k's target.
const Insn* c_fatbar(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k) {
  // Taken before the alternatives are compiled, so a fatbar nested in them gets a different, later
  // number.
  const std::int64_t label = cps.fatbar_counter++;
  // The entry adds no rib: lexical_address passes over it without raising the depth, so variable
  // addresses stay the same inside alt0.
  const Lenv* fat = lenv_fat(label, env);
  const RegList free = k_free(k);
  const std::int64_t target = k_target(k);
  // Called once for each alternative. With target 4 and 2 as the drawn register, the alternative's
  // value lands in 2 and insn_jmp(2, 4) passes it on.
  auto join = [&]() { return cps.cont(free, [&](std::int64_t x) { return insn_jmp(x, target); }); };
  const Insn* alt0 = compile(cps, tail, nth(node->subs, 0), fat, join());
  // Only alt0 sees the label. alt1 is compiled in the outer env, so a fail there belongs to an
  // enclosing fatbar.
  const Insn* alt1 = compile(cps, tail, nth(node->subs, 1), env, join());
  return insn_fatbar(label, alt0, alt1, k);
}

// alloc of n fields, then the values stored in order into the object in r.
const Insn* alloc_and_store(Cps& cps, std::int64_t tag, NodeList values, const Lenv* env, const Cont* k) {
  const RegList free = k_free(k);
  const std::int64_t n = static_cast<std::int64_t>(length(values));
  const Cont* kr = cps.cont(free, [&](std::int64_t r) {
    // r joins the free registers, as otherwise computing a later value could overwrite the
    // half-filled object.
    return compile_store_args(cps, 0, 0, values, r, cons(r, free), env, deliver_to_target(r, k));
  });
  return insn_alloc(alloc_tag_user(tag), n, kr);
}

using FieldPair = Pair<const Symbol*, Node*>;

// The tag of the label list, a new one registered (its labels first) when the list is new.
std::int64_t record_tag(Cps& cps, List<const Symbol*> labels) {
  // The key keeps the order of the labels, so callers must pass them sorted; (x y) and (y x) would
  // otherwise count as two record types.
  std::vector<const Symbol*> key = to_vector(labels);
  if (auto it = cps.record_tags.find(key); it != cps.record_tags.end()) return it->second;
  // Tags run from 0 without gaps. With the limit at 54, tags 0 to 53 are given out and the 55th
  // distinct label list ends the run, before anything is registered for it.
  const std::int64_t tag = static_cast<std::int64_t>(cps.record_tags.size());
  if (tag >= max_record_types) error1("too many record types", labels);
  for (const Symbol* label : each(labels)) record_label_tag(cps, label);
  cps.context.record_types = cons(Pair<List<const Symbol*>, std::int64_t>{labels, tag}, cps.context.record_types);
  cps.record_tags.emplace(std::move(key), tag);
  return tag;
}

// Walks from the outermost rextend inward to rmake, taking a label and a value at each step. Since
// c_primapp calls this only for rextend, there is at least one field. A chain that ends in
// anything but rmake stops the run.
const Insn* c_record_extension(Cps& cps, Node* node, const Lenv* env, const Cont* k) {
  List<FieldPair> pairs = nullptr;
  for (Node* n = node;;) {
    if (!n->is(NodeKind::Primapp)) error("c-record-extension: NYI");
    if (n->t->name == sym::rmake) break;
    if (n->t->name != sym::rextend || !n->t->params->is(SexpKind::Symbol)) error("c-record-extension: NYI");
    if (length(n->subs) != 2) error1("malformed %rextend", n);
    pairs = cons(FieldPair{n->t->params->sym, n->subs->tail->head}, pairs);
    n = n->subs->head;
  }
  // Sorting gives literals with the same labels one tag whatever order they were written in, and
  // puts equal labels side by side for the check below. Extending by y with 2 and by x with 1
  // yields labels (x y) and values (1 2).
  pairs = sort([](const FieldPair& a, const FieldPair& b) { return string_compare(a.first->name, b.first->name) < 0; },
               pairs);
  ListBuilder<const Symbol*> labels;
  ListBuilder<Node*> values;
  const Symbol* previous = nullptr;
  for (const FieldPair& p : each(pairs)) {
    // Two fields of one name would give lookup_field two cases for one label, and a field whose value
    // does not match its type.
    if (p.first == previous) error1("repeated label in record literal", p.first);
    previous = p.first;
    labels.push(p.first);
    values.push(p.second);
  }
  const std::int64_t tag = record_tag(cps, labels.finish());
  mark_allocates(cps);
  return alloc_and_store(cps, tag, values.finish(), env, k);
}

const Insn* c_vcon(Cps& cps, Node* node, const Lenv* env, const Cont* k) {
  const Sexp* params = node->t->params;
  if (!params->is(SexpKind::List) || length(params->items) != 2 || !params->items->head->is(SexpKind::Symbol))
    error1("bad %vcon params", params);
  const Symbol* label = params->items->head->sym;
  // Filled once, at the first vcon. Labels added to the context after that are not found here, so
  // they must all be present before then.
  if (!cps.variant_numbers_made) {
    // The newest entry of a label is the one alist_get would find.
    for (const auto& e : each(cps.context.variant_labels)) cps.variant_numbers.emplace(e.key, e.value);
    cps.variant_numbers_made = true;
  }
  auto it = cps.variant_numbers.find(label);
  if (it == cps.variant_numbers.end()) error1("unknown variant label?", label);
  const std::int64_t tag = it->second;
  // Without arguments there are no fields to store, so mark_allocates is not called.
  if (!node->subs) return insn_alloc(alloc_tag_user(tag), 0, k);
  mark_allocates(cps);
  return alloc_and_store(cps, tag, node->subs, env, k);
}

}  // namespace

// tail matters only to fatbar, whose alternatives may themselves be in tail position. fail is
// given no k, since control does not come back from it.
const Insn* c_primapp(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k) {
  const Symbol* name = node->t->name;
  if (name == sym::cset) return c_cset(cps, node, env, k);
  if (name == sym::rset) return c_record_field(cps, node, sym::record_set, env, k);
  if (name == sym::raccess) return c_record_field(cps, node, sym::record_get, env, k);
  if (name == sym::rextend) return c_record_extension(cps, node, env, k);
  if (name == sym::vcon) return c_vcon(cps, node, env, k);
  if (name == sym::dtcon) {
    if (node->subs) mark_allocates(cps);
    return c_primargs(cps, node->subs, sym::dtcon, node->t->params, node->type, env, k);
  }
  if (name == sym::fatbar) return c_fatbar(cps, tail, node, env, k);
  if (name == sym::fail) return c_fail(cps, env);
  return c_primargs(cps, node->subs, name, node->t->params, node->type, env, k);
}

}  // namespace ombrel
