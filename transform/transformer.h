// The form transformer: from the program's top-level forms (the prelude's first) to one S-expression in
// core forms. It collects the `defmacro` and `datatype` declarations, splits bodies into definitions and
// expressions, expands macro uses and the derived forms, and binds the definitions and the constructor
// functions of every datatype in `fix` forms. Its operations share the context and the special-form
// table, so they are members of one object.
#pragma once
#include <cstdint>
#include <optional>

#include "core/console.h"
#include "core/library.h"
#include "core/sexp.h"
#include "state/context.h"

namespace ombrel {

// The expanders of the special forms.
enum class Expander : std::uint8_t {
  expand_if,
  expand_set_bang,
  expand_begin,
  expand_lambda,
  expand_function,
  expand_vcase,
  expand_let_star,
  expand_match,
  expand_cinclude,
  expand_cverbatim,
  expand_nvcase,
  expand_cexp,
};

// Head symbol to expander, consulted before the macro table. Exactly twelve entries, heads distinct.
using SpecialFormTable = List<Pair<const Symbol*, Expander>>;

SpecialFormTable make_special_form_table();
std::optional<Expander> special_form_lookup(SpecialFormTable table, const Symbol* head);

// A definition as the collector hands it on: the name and the value, expanded later.
using Definition = Pair<const Symbol*, const Sexp*>;
using DefinitionList = List<Definition>;

class Transformer {
 public:
  // The console receives what a failing vcase clause prints before its report.
  Transformer(Console& console, Context& context, SpecialFormTable special_forms)
      : console_(console), context_(context), special_forms_(special_forms) {}

  // The whole program: a list S-expression of every top-level form.
  const Sexp* go(const Sexp* program);

  // Binds the definitions (values expanded in order) around the expansion of (begin expression ...).
  const Sexp* wrap_definitions(DefinitionList definitions, SexpList expressions);
  // (fix (names) (inits) body), or body itself when there is no name.
  const Sexp* wrap_fix(SexpList names, SexpList inits, const Sexp* body);
  // Enters the top-level `defmacro` and `datatype` forms into the context's tables and returns the
  // other forms in order.
  SexpList find_declarations(SexpList forms);

  const Sexp* expand(const Sexp* x);
  // The expansion of the list form whose elements are l.
  const Sexp* maybe_expand(SexpList l);
  const Field* expand_field(const Field* f);

  // Splits a body into definitions and expressions, in source order, and hands both to
  // wrap_definitions; function-form values are collected and expanded on the way.
  const Sexp* find_definitions(SexpList forms);

  // The special-form expanders, each given the operands after the keyword.
  const Sexp* expand_if(SexpList operands);
  const Sexp* expand_set_bang(SexpList operands);
  const Sexp* expand_begin(SexpList operands);
  const Sexp* expand_let_star(SexpList operands);
  const Sexp* expand_lambda(SexpList operands);
  const Sexp* expand_function(SexpList operands);
  const Sexp* expand_vcase(SexpList operands);
  const Sexp* expand_match(SexpList operands);
  const Sexp* expand_cinclude(SexpList operands);
  const Sexp* expand_cverbatim(SexpList operands);
  const Sexp* expand_nvcase(SexpList operands);
  const Sexp* expand_cexp(SexpList operands);

  const Sexp* exp_function(const Sexp* name, const Sexp* formals, const Sexp* body);
  // (%nvget (datatype:alternative index arity) variable).
  const Sexp* make_nvget(const Symbol* datatype, const Symbol* alternative, std::int64_t index,
                         std::int64_t arity, const Symbol* variable);

  // Binds one constructor function per alternative of every declared datatype around the program.
  const Sexp* wrap_with_constructors(const Sexp* program);
  // (function d:a (arg0 ...) (%dtcon d:a arg0 ...)).
  const Sexp* make_constructor(const Symbol* datatype, const Symbol* alternative, std::int64_t arity);

 private:
  const Sexp* dispatch(Expander expander, SexpList operands);
  const Sexp* expand_method_call(const Sexp* name, const Sexp* object, SexpList operands);
  const Sexp* expand_vcase_star(const Symbol* datatype, const Symbol* value, SexpList clauses);
  void declare_macro(SexpList operands);
  SexpList expand_all(SexpList l);

  Console& console_;
  Context& context_;
  SpecialFormTable special_forms_;
};

// What the driver calls: one transformer over the context, `go` once.
const Sexp* transform_program(Console& console, Context& context, SpecialFormTable special_forms,
                              const Sexp* program);

}  // namespace ombrel
