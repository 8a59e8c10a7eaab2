// Variant cases and match failure. A case computes its value into the lowest register not live after
// it and switches on it; every alternative and the else join in one continuation that jumps to k's
// target.
#include <unordered_set>

#include "core/fatal.h"
#include "core/list.h"
#include "cps/cps.h"
#include "infer/case_types.h"
#include "nodes/node.h"
#include "transform/datatype.h"

namespace ombrel {

namespace {

// Completeness is judged by count, so a name given twice would pass for a missing alternative.
void check_distinct_alternatives(List<const Symbol*> alts) {
  std::unordered_set<const Symbol*> seen;
  for (const Symbol* a : each(alts))
    if (!seen.insert(a).second) error1("repeated alternative in case", a);
}

bool covered_else_p(const Node* else_) { return match_error_app_p(else_) && else_->t->covered; }

}  // namespace

const Insn* c_nvcase(Cps& cps, bool tail, Node* node, const Lenv* env, const Cont* k) {
  const RegList free = k_free(k);
  const Symbol* dt = node->t->name;
  const bool variants = dt == sym::nil;
  const Datatype* datatype = nullptr;
  if (!variants) {
    Maybe<const Datatype*> found = alist_lookup(cps.context.datatypes, dt);
    if (!found) error1("no such datatype", dt);
    datatype = *found;
  }
  Node* value = car(node->subs);
  Node* else_ = car(node->subs->tail);
  const NodeList bodies = node->subs->tail->tail;
  const List<const Symbol*> alts = node->t->names;

  const Cont* kv = cps.cont(free, [&](std::int64_t r) {
    const Cont* kj = cps.cont(free, [&](std::int64_t x) { return insn_jmp(x, k_target(k)); });
    ListBuilder<const Insn*> codes;
    for (Node* body : each(bodies)) codes.push(compile(cps, tail, body, env, kj));
    Maybe<const Insn*> else_code;
    if (variants) {
      if (!match_error_app_p(else_)) else_code = compile(cps, tail, else_, env, kj);
      return insn_pvcase(r, alts, node->t->arities, codes.finish(), else_code, k);
    }
    check_distinct_alternatives(alts);
    // An else that the match compiler found no value to reach is left out as for a complete case, so
    // the last alternative takes the switch's default.
    if (datatype->get_nalts() != static_cast<std::int64_t>(length(alts)) && !covered_else_p(else_)) {
      if (match_error_app_p(else_)) error1("incomplete match", alts);
      else_code = compile(cps, tail, else_, env, kj);
    }
    return insn_nvcase(r, dt, alts, codes.finish(), else_code, k);
  });
  return compile(cps, false, value, env, kv);
}

const Insn* c_fail(Cps&, const Lenv* env) {
  std::int64_t npop = 0;
  for (; env->kind != LenvKind::Empty; env = env->next) {
    if (env->kind == LenvKind::Fat) return insn_fail(env->label, npop);
    if (env->kind == LenvKind::Rib) ++npop;
  }
  error("%fail without fatbar?");
}

}  // namespace ombrel
