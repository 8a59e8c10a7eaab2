// A run set up for the primitive and case rules, with a stand-in checker around them: literals get
// their base types, every variable reference a new variable, primitive applications and cases their
// rules. Unification is recorded, not done, so the log shows each call's node and types in order.
#pragma once
#include <string>
#include <string_view>

#include "core/containers.h"
#include "core/run.h"
#include "infer/case_types.h"
#include "infer/infer.h"
#include "infer/prim_types.h"
#include "nodes/convert.h"
#include "nodes/node.h"
#include "state/context.h"
#include "state/globals.h"
#include "tests/front/first_form.h"
#include "tests/support/run_state.h"
#include "transform/datatype.h"
#include "types/type.h"

namespace ombrel::test {

struct TypingRun : NodeRun {
  Context context;
  TypingRules rules;
  // "node-id: t1 = t2" per unify call.
  std::string log;

  TypingRun() {
    rules.context = &context;
    rules.shared = {new_tvar(), new_tvar(), new_tvar()};  // in that order: braces evaluate left to right
    rules.type_of_star = [this](Node* n, TypeEnv tenv) { return type_of(n, tenv); };
    rules.unify = [this](Node* n, const Type* a, const Type* b) {
      log += std::to_string(n->id) + ": " + type_repr(a) + " = " + type_repr(b) + "\n";
    };
  }

  const Type* type_of(Node* n, TypeEnv tenv) {
    switch (n->kind()) {
      case NodeKind::Literal:
        switch (n->t->literal->kind) {
          case LiteralKind::Int: return types.int_type;
          case LiteralKind::String: return types.string_type;
          case LiteralKind::Char: return types.char_type;
          default: return types.bool_type;
        }
      case NodeKind::Varref: return new_tvar();
      case NodeKind::Primapp: return type_of_primapp(rules, n, tenv);
      case NodeKind::Nvcase: return type_of_nvcase(rules, n, tenv);
      default: return types.undefined_type;
    }
  }

  // (datatype name (:alt type ...) ...), given as the text after the keyword.
  void declare(std::string_view text) { declare_datatype(context, sx(text)->items); }

  // The node of a core form and its type by the stand-in checker; the root's field is not written.
  Node* node(std::string_view text) { return walk(sx(text)); }
  std::string type_text(Node* n) { return type_repr(type_of(n, nullptr)); }

  // The whole type pass as the driver runs it, with real unification: the root's resolved type.
  static const TypeScheme* alt_scheme(const Datatype* d, const Symbol* alt) { return d->get_alt_scheme(alt); }
  std::string typed(Node* root) {
    Console console;
    type_program(console, context, root, alt_scheme);
    return type_repr(root->type);
  }
};

}  // namespace ombrel::test
