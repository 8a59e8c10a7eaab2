// The one datatype of types: type variables and predicates (a name applied to argument types), each
// object carrying the union-find record that unification works on. Types are shared arena objects,
// joined and compared by identity; apart from the record, an object never changes once made.
//
// Function, record and variant types, rows and base types are all predicates told apart by name:
// (arrow r a1 ... an) with the result first, (rproduct row), (rsum row), (rlabel label field rest),
// (rdefault t), (pre t), (abs), (product t ...), (moo v t), (vector t), (buffer t), (raw t), (?).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/containers.h"
#include "core/current.h"
#include "core/list.h"
#include "core/print.h"
#include "core/symbol.h"

namespace ombrel {

struct Type;
using TypeList = List<const Type*>;

// Numbered as the runtime numbers the datatype's alternatives; the printed form shows the number.
enum class TypeKind : std::uint8_t { Tvar = 0, Pred = 1 };

// The union-find record of one type object as the printed form shows it. A null pointer is the empty
// `maybe`. Made from the object's fields by type_to_trec; the object does not hold one.
struct Trec {
  const Type* mu_var = nullptr;  // the variable standing for the whole type; only the final substitution
  const Type* parent = nullptr;  // null: the object is the root of its class
  bool visiting = false;         // only the final substitution
};

// A variable is one word of kind, number and marks, then the link of its record; a predicate
// (PredType) carries its name and arguments after that. Wide records make millions of both. The
// record's mu-var is only ever set by the final substitution, on a few classes at a time, so it is kept
// aside (mu_var_of) and the word only marks that there is one.
struct Type {
  std::uint64_t pred_bit : 1;            // TypeKind
  mutable std::uint64_t visiting : 1;    // only the final substitution
  mutable std::uint64_t has_mu_var : 1;  // only the final substitution
  mutable std::uint64_t pinned : 1;      // on a root: see pin_type
  std::int64_t id : 60;                  // Tvar, 0 for a predicate; more than any run can make
  // Mutable: union-find state belongs to the object, which every holder sees as const.
  mutable const Type* parent = nullptr;  // null: the object is the root of its class

  TypeKind kind() const { return pred_bit ? TypeKind::Pred : TypeKind::Tvar; }
  bool is_tvar() const { return !pred_bit; }
  bool is_pred() const { return pred_bit; }
  bool is_pred(const Symbol* n) const { return pred_bit && name() == n; }
  // Null for a variable.
  const Symbol* name() const;
  TypeList args() const;
};

struct PredType : Type {
  const Symbol* pred_name;
  TypeList pred_args;
};

inline const Symbol* Type::name() const {
  return pred_bit ? static_cast<const PredType*>(this)->pred_name : nullptr;
}
inline TypeList Type::args() const { return pred_bit ? static_cast<const PredType*>(this)->pred_args : nullptr; }

// A new predicate with a fresh record.
const Type* pred(const Symbol* name, TypeList args = nullptr);
// A new variable whose id is the counter's next value.
const Type* new_tvar(Counter& tvar_counter);
// The same, from the run's tvar counter (TypeGlobals).
const Type* new_tvar();
// pred(rlabel, (label field rest)).
const Type* rlabel(const Type* label, const Type* field, const Type* rest);

// The record as it stands.
Trec type_to_trec(const Type* t);
// The variable the final substitution gave t's class while resolving it, or null; v null removes it.
const Type* mu_var_of(const Type* t);
void set_mu_var(const Type* t, const Type* v);

// The root of t's class; every type on the path is relinked directly to the root.
const Type* type_find(const Type* t);
// Joins the classes of a and b: a variable root goes under a predicate root, otherwise b's root under
// a's. Two types of one class are left as they are, so no link ever closes a cycle. A class that was
// pinned pins what it joins.
void type_union(const Type* a, const Type* b);
// Pins t: the root of every class that t reaches, now or through later unions, is marked as the type of
// an object the whole program shares, whose variables generalisation must leave alone. Each root is
// marked once, so all the pinning of a run costs time in the number of types.
void pin_type(const Type* t);

// The one-line text of a type as the objects stand: union-find links are not followed.
std::string type_repr(const Type* t);
// Appends the same text to out.
void type_repr(std::string& out, const Type* t);

// Type inference's scheme: the generic variables and the type they occur in.
struct TypeScheme {
  TypeList gens;
  const Type* type;
};
const TypeScheme* type_scheme(TypeList gens, const Type* type);

// The runtime's printed form, as fatal reports show a type: {u0 id trec} for a variable,
// {u1 name args trec} for a predicate. The trec record prints with record type number 2, its fields in
// label order (mu-var, parent, visiting), a maybe as {u0 x} or <u1>.
void dump(Printer& p, const Trec& r, int depth);
void dump(Printer& p, const Type* t, int depth);

// What start-up makes once per run for the type representation: the base types and the placeholder,
// single objects that every user shares, and the base-type table of the type parser. It draws type
// variables from the run's tvar counter, which it is given. Made once per run after the run's Session;
// current per thread, like the Session.
class TypeGlobals : public CurrentPerThread<TypeGlobals> {
 public:
  static constexpr const char* kWhat = "type globals";

  explicit TypeGlobals(Counter& tvar_counter);

  Counter& tvar_counter;

  // Made with pred in this order.
  const Type* int_type;
  const Type* char_type;
  const Type* string_type;
  const Type* undefined_type;
  const Type* bool_type;
  const Type* symbol_type;
  const Type* placeholder_type;  // ?: what nodes carry until typing
  // int, char, string, undefined, symbol, from the head; bool has no entry.
  Alist<const Symbol*, const Type*> base_type_table;
  // The final substitution's mu-vars, by the object they belong to (mu_var_of).
  std::unordered_map<const Type*, const Type*> mu_vars;
};

inline TypeGlobals& type_globals() { return TypeGlobals::current(); }

}  // namespace ombrel
