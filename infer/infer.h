// Type inference of the node tree: one walk from the root in the empty environment, one typing rule
// per node kind, unification in place, generalisation only at recursive bindings (one strongly
// connected component at a time), and every node's type resolved at the end.
//
// Only a binding whose init is a value that makes no mutable state is generalised: a variable, a
// function, a literal without a filled vector, a constructor or a record of such values, or a let or fix
// of them whose names nothing assigns. Anything else could hand out one object at several types. A
// record literal with a label that some field assignment sets counts only if, once the whole tree is
// typed, no assignment's record type can be its type (see type_program). A vector literal is one
// static object, so it has one type wherever the tree holds it and its variables are never generalised.
#pragma once
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/console.h"
#include "infer/prim_types.h"
#include "infer/scheme.h"
#include "nodes/node.h"
#include "state/context.h"
#include "types/type.h"

namespace ombrel {

// The scheme of a datatype's alternative: the datatype object answers it.
using AltSchemeOf = const TypeScheme* (*)(const Datatype* datatype, const Symbol* alt);

// Finds the first binding of a name in an environment without walking the list: every entry made
// through it knows its depth and a jump pointer to an older entry (a skew-binary ladder), so "is this
// binding of the name in that environment" is a logarithmic climb. Answers as the list walk does.
class EnvIndex {
 public:
  TypeEnv extend(const Symbol* name, const TypeScheme* scheme, TypeEnv env);
  // The newest binding of name in env; nullptr when there is none. Environments it did not make are
  // walked as lists.
  const TypeScheme* lookup(const Symbol* name, TypeEnv env) const;

 private:
  struct Entry {
    std::int64_t depth;
    TypeEnv jump;
  };
  TypeEnv climb(TypeEnv env, std::int64_t depth) const;
  std::unordered_map<TypeEnv, Entry> entries_;
  std::unordered_map<const Symbol*, std::vector<TypeEnv>> by_name_;
};

// The type checker's operations over one tree, with what they share during the walk.
class Typer {
 public:
  // `root` is the whole tree to be typed: the names its assignments set are looked up once. Makes the
  // three variables of the primitive table first.
  // The names in `kept_monomorphic` are never generalised.
  Typer(Console& console, Context& context, const Node* root, AltSchemeOf alt_scheme,
        std::unordered_set<const Symbol*> kept_monomorphic = {});

  const Type* primitive_tvars[3];

  // Types the node and stores the type in its type field.
  const Type* type_node_bang(Node* node, TypeEnv tenv);
  // The node's type, its sub-nodes typed on the way; the node's own type field is not written.
  const Type* type_of_star(Node* node, TypeEnv tenv);
  const Type* type_of_literal(const Literal* literal, Node* node, TypeEnv tenv);
  // Every type field of the subtree replaced by its resolved type, a node before its sub-nodes.
  void apply_subst_to_program(Node* node);
  // The generalised names whose inits build a record that a field assignment typed so far may change;
  // in the order they were generalised.
  std::vector<const Symbol*> generalised_records_assigned();

 private:
  // Ordered so that the judgement of a whole is the greatest of its parts'.
  enum class Valueness : std::uint8_t { Value, ValueUnlessAssigned, NotValue };
  // What an init is for generalisation; with `records`, the records with an assigned label that it
  // builds are added to it (walked afresh, not from the memo).
  Valueness valueness(const Node* init, std::vector<const Node*>* records = nullptr);
  // The init is a record literal, and some field assignment through the name sets one of its labels.
  bool field_assigned_through(const Symbol* name, const Node* init) const;
  const Type* type_literal_node(Node* node, TypeEnv tenv);
  const Type* type_cexp(Node* node, TypeEnv tenv);
  const Type* type_varset(Node* node, TypeEnv tenv);
  const Type* type_conditional(Node* node, TypeEnv tenv);
  const Type* type_sequence(Node* node, TypeEnv tenv);
  const Type* type_function(Node* node, TypeEnv tenv);
  const Type* type_call(Node* node, TypeEnv tenv);
  const Type* type_let(Node* node, TypeEnv tenv);
  const Type* type_fix(Node* node, TypeEnv tenv);
  const Type* type_constructor(const Literal* literal, Node* node, TypeEnv tenv);
  // The environment with name bound in front, entered in the lookup index.
  TypeEnv bind(const Symbol* name, const TypeScheme* scheme, TypeEnv env);
  TypeEnv bind_generalised(const Symbol* name, const TypeScheme* scheme, TypeEnv env);
  // A fresh instance of name's scheme in tenv, found through the index.
  const Type* instance_of(const Symbol* name, TypeEnv tenv);
  // Where a name stands in the component list: (component, position); components counted from the head.
  const std::pair<std::int64_t, std::int64_t>* component_of(const Symbol* name);

  Console& console_;
  Context& context_;
  AltSchemeOf alt_scheme_;
  // Names that some assignment of the tree sets: their recursive bindings are not generalised.
  std::unordered_set<const Symbol*> assigned_;
  // Record labels that some field assignment of the tree sets, and those set through each variable.
  std::unordered_set<const Symbol*> assigned_labels_;
  std::unordered_map<const Symbol*, std::vector<const Symbol*>> fields_assigned_through_;
  std::unordered_set<const Symbol*> kept_monomorphic_;
  std::unordered_map<const Node*, Valueness> valueness_;
  // The type of each vector literal node whose type had variables, by node id (copies share the id and
  // the object); each is pinned.
  std::unordered_map<std::int64_t, const Type*> vector_literal_types_;
  // Generalised bindings whose inits build a record with an assigned label, and the label and record
  // type of every field assignment typed.
  std::vector<std::pair<const Symbol*, const Node*>> guarded_;
  std::vector<std::pair<const Symbol*, const Type*>> field_sets_;
  bool components_indexed_ = false;
  std::unordered_map<const Symbol*, std::pair<std::int64_t, std::int64_t>> components_;
  GeneralisedEntries generalised_;
  EnvIndex env_index_;
  // The primitive and case rules, over this checker and its unifier.
  TypingRules rules_;
};

// The driver's typing step, after "typing...": the three variables of the primitive table, the root
// typed in the empty environment, then the root's type and every sub-node's resolved.
void type_program(Console& console, Context& context, Node* root, AltSchemeOf alt_scheme);

}  // namespace ombrel
