// Declared datatypes: the alternative record, the datatype object that the match compiler, type inference
// and code generation ask for alternatives, arities and type schemes, the declaration step that fills the
// context's datatype table, and the datatype dump of "-v".
#pragma once
#include <cstdint>

#include "core/console.h"
#include "core/containers.h"
#include "core/sexp.h"
#include "core/symbol.h"
#include "state/context.h"
#include "types/parse_type.h"
#include "types/type.h"

namespace ombrel {

// One alternative of a datatype.
struct Alt {
  std::int64_t arity = 0;        // the number of fields
  std::int64_t index = 0;        // position among the datatype's alternatives, from 0 in declaration order
  const Symbol* name = nullptr;  // without the datatype's name
  TypeList types = nullptr;      // the field types in order
};

// Parses the field types with the datatype's table, left to right; index 0 until the datatype adds it.
Alt* make_alt(TvarTable& tvars, const Symbol* name, SexpList type_expressions);

// One declared datatype. Complete once its declaration step has ended; nothing changes it afterwards.
struct Datatype {
 public:
  explicit Datatype(const Symbol* name);

  const Symbol* name;

  // Puts alt in front of the alternatives (no test for its name), gives it the next index and returns
  // the new count.
  std::int64_t add(Alt* alt);
  // The newest alternative of that name; none ends the run with "no such alt in datatype" and the name.
  const Alt* get(const Symbol* alt_name) const;
  // Generic in every type variable of the datatype: (arrow d field-types...), d the datatype applied to
  // its variables.
  const TypeScheme* get_alt_scheme(const Symbol* alt_name) const;
  std::int64_t get_nalts() const { return count_; }
  // The datatype applied to its own type variables, generic in all of them.
  const TypeScheme* get_scheme() const;
  // The type variables in order of first appearance; the same objects on every call.
  TypeList get_tvars() const;
  // f(name, alt) per alternative, newest first (reverse declaration order).
  template <class F>
  void iterate(F f) const {
    alts_->iterate([&](const Symbol* n, const Alt* a) { f(n, a); });
  }
  // Lent to make_alt while the declaration is parsed.
  TvarTable& tvars() const { return *tvars_; }

 private:
  TvarTable* tvars_;
  AlistMap<const Symbol*, const Alt*>* alts_;
  std::int64_t count_ = 0;
};

Datatype* make_datatype(const Symbol* name);

// The declaration step of (datatype name (:alt type ...) ...), given the elements after the keyword:
// enters the datatype at the head of the context's table once all its alternatives are in.
void declare_datatype(Context& context, SexpList operands);

// "(datatype " name "\n", "  (:" alt " " field types joined by " " ")\n" per alternative newest first,
// then "  )\n".
void print_datatype(Console& console, const Datatype* datatype);

}  // namespace ombrel
