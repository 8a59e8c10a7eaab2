// Typing of primitive applications: the type table of the eighteen primitives (C buffers, exit, heap
// reservation, vectors, records, datatype and polymorphic-variant values, pattern-match control), the
// variant label table that typing `%vcon` fills, and the rule that checks an application against the
// instance of its primitive's scheme.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "core/list.h"
#include "core/sexp.h"
#include "infer/scheme.h"
#include "state/context.h"
#include "types/type.h"

namespace ombrel {

struct Node;
using NodeList = List<Node*>;

// The generic variables 'a, 'b, 'c that the primitive schemes list: three variables made once per
// typing pass, before anything else of the pass makes one, so they take three consecutive ids. Every
// scheme that uses one lists it as generic, so no two applications share it.
struct SharedTvars {
  const Type* a;
  const Type* b;
  const Type* c;
};

// Beside the context's variant label table (an alist, newest first, kept for its order): the numbers by
// label, so that registering a label does not scan the table. Rebuilt whenever the table is not the one
// it was made from.
struct VariantLabelIndex {
  Alist<const Symbol*, std::int64_t> table = nullptr;
  std::unordered_map<const Symbol*, std::int64_t> numbers;  // the newest entry of each label
  std::int64_t count = 0;                                   // entries in the table
};

// What the primitive and case rules need of the type checker that calls them: the context (datatype
// and variant label tables), the shared variables, the checker's own dispatch and its unifier, which
// prints the type-error report and ends the run on a clash.
struct TypingRules {
  Context* context;
  SharedTvars shared;
  std::function<const Type*(Node*, TypeEnv)> type_of_star;
  // The node a mismatch report lists, then the two types.
  std::function<void(Node*, const Type*, const Type*)> unify;
  std::shared_ptr<VariantLabelIndex> labels = std::make_shared<VariantLabelIndex>();
};

// Arities above this are refused as negative ones are: no runtime object is that large, and a
// hand-written primitive must not make the compiler build that many type variables.
inline constexpr std::int64_t max_primitive_arity = std::int64_t{1} << 20;

// Variant labels are one-byte type codes once they carry fields: 54 and up no longer fit.
inline constexpr std::int64_t max_variant_label_with_fields = 53;

// A new scheme for the primitive `name` applied with `params` to `args`. `%vcon` enters its label into
// the context's variant label table (newest first, number = count before the entry) and checks its
// arity against the arguments before it builds its scheme. Fails with "lookup-primapp" (unknown name),
// "bad parameters to primop" (params of the wrong shape, a negative or huge arity), "lookup-primapp:
// no such datatype", "no such alt in datatype", "list index out of range", "car",
// "wrong number of args to primapp", "too many variant labels".
const TypeScheme* lookup_primapp(const TypingRules& rules, const Symbol* name, const Sexp* params,
                                 NodeList args);

// The type of a primitive application: each argument typed, stored into its node and unified with its
// parameter type before the next; the node's own type field is left to the caller. The result is the
// instance's result term, unresolved.
const Type* type_of_primapp(const TypingRules& rules, Node* node, TypeEnv tenv);

}  // namespace ombrel
