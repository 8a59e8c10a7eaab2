// The macro prelude behind a program: its datatypes (numbering, table order, dumps), its definitions,
// and a program using every prelude macro that comes out in core forms only.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/transform/transform_fixture.h"
#include "transform/datatype.h"

namespace ombrel {
namespace {

using test::TransformRun;
using testing::fatal_text;

// Prints through a console local to the call, so nothing already captured by the run's console
// gets into the text. The datatypes appear in the order alist_iterate visits them.
std::string dumped_table(const Context& context) {
  Console c;
  c.capture();
  alist_iterate([&](const Symbol*, const Datatype* d) { print_datatype(c, d); }, context.datatypes);
  return c.captured();
}

TEST(Prelude, DatatypesDefinitionsAndDumps) {
  TransformRun run;
  const std::string out = run.go_repr("1", true);
  // The constructor functions come in the order the datatypes are declared, bool then list then
  // symbol, and form an outer fix around the one for the definitions. The table checked next runs
  // the other way, newest first.
  EXPECT_EQ(out,
            "(fix (bool:false bool:true list:nil list:cons symbol:t) ("
            "(function bool:false () (%dtcon bool:false)) (function bool:true () (%dtcon bool:true)) "
            "(function list:nil () (%dtcon list:nil)) (function list:cons (arg0 arg1) (%dtcon list:cons arg0 arg1)) "
            "(function symbol:t (arg0 arg1) (%dtcon symbol:t arg0 arg1))) "
            "(fix (eq? string=?) ((function eq? (a b) (%%cexp ((quote a) (quote a) -> bool) \"%0 == %1\" a b)) "
            "(function string=? (a b) (%%cexp ((raw string) (raw string) -> bool) "
            "\"(%0->len == %1->len && memcmp (%0->data, %1->data, %0->len) == 0)\" a b))) 1))");
  EXPECT_EQ(to_printed_string(alist_to_keys(run.context.datatypes)), "(symbol list bool)");
  const Datatype* list = *alist_lookup(run.context.datatypes, sym::list);
  EXPECT_EQ(list->get_tvars()->head->id, 0);
  // Alternatives are dumped newest first too: list prints :cons before :nil, although its
  // constructor functions above are listed nil then cons. The t0 is the type variable whose id was
  // checked to be 0.
  EXPECT_EQ(dumped_table(run.context),
            "(datatype symbol\n  (:t string int)\n  )\n"
            "(datatype list\n  (:cons t0 list(t0))\n  (:nil )\n  )\n"
            "(datatype bool\n  (:true )\n  (:false )\n  )\n");
  // The field types of symbol are the run's base types.
  const Datatype* symbol = *alist_lookup(run.context.datatypes, sym::symbol);
  EXPECT_EQ(symbol->get(sym::t)->types->head, run.types.string_type);
  EXPECT_EQ(symbol->get(sym::t)->types->tail->head, run.types.int_type);
}

TEST(Prelude, DefinitionsAloneEndWithEmptyBegin) {
  TransformRun run;
  // The prelude adds only declarations and definitions, and the program adds one more definition,
  // so no expression is left to be the body.
  auto r = run.outcome("(define x 1)", true);
  EXPECT_EQ(r.out, fatal_text("", "\"empty BEGIN\""));
}

TEST(Prelude, AProgramDefiningEqAgainIsRefused) {
  TransformRun run;
  // The program's definitions are collected together with the prelude's, so a second eq? is a
  // repeated name and does not shadow the first.
  auto r = run.outcome("(define (eq? a b) #t) 1", true);
  EXPECT_EQ(r.out, fatal_text("duplicate definition", "eq?"));
}

// Heads that must not survive expansion: macros, derived and declaration forms.
const std::set<std::string> kNotCore = {"let",   "let*",   "not",    "and",      "or",        "when",
                                        "unless", "cond",  "list",   "vcase",    "lambda",    "match",
                                        "cinclude", "cverbatim", "define", "defmacro", "datatype"};

// Takes every list that starts with a symbol, including formals and quoted data, so a test program
// must not use a name from kNotCore for a variable. A vector's first element is not a head, but
// its elements are still searched.
void collect_heads(const Sexp* s, std::set<std::string>& heads) {
  if (s->is(SexpKind::Attribute)) return collect_heads(s->object, heads);
  if (s->is(SexpKind::Record)) {
    for (const Field* f : each(s->fields)) collect_heads(f->value, heads);
    return;
  }
  if (!s->is(SexpKind::List) && !s->is(SexpKind::Vector)) return;
  if (s->is(SexpKind::List) && s->items && s->items->head->is(SexpKind::Symbol))
    heads.insert(std::string(s->items->head->sym->name));
  for (const Sexp* x : each(s->items)) collect_heads(x, heads);
}

TEST(Prelude, EveryMacroAVcaseAndARecordComeOutInCoreForms) {
  TransformRun run;
  const Sexp* r = run.go(
      "(define (len xs) (vcase list xs ((:nil) 0) ((:cons h tl) (let ((y h)) (let* ((z y)) (len tl))))))\n"
      "(define rec {a=1 b=(not #t)})\n"
      "(when (and) (unless (or) #u))\n"
      "(when (and #t (or #f #t) (not #f))\n"
      "  (unless (or #f #f #f)\n"
      "    (cond ((eq? 1 2) 1) ((string=? \"a\" \"b\") 2) (else (len (list 1 2 3))))))\n"
      "(cond)",
      true);
  std::set<std::string> heads;
  collect_heads(r, heads);
  for (const std::string& h : heads) EXPECT_EQ(kNotCore.count(h), 0u) << h;
  // Without this second loop an empty set of heads would pass the first one.
  for (const char* h : {"fix", "function", "let-splat", "%nvcase", "%nvget", "if", "%dtcon", "%%cexp", "begin"})
    EXPECT_EQ(heads.count(h), 1u) << h;
  const std::string text = repr(r);
  EXPECT_NE(text.find("(list:cons 1 (list:cons 2 (list:cons 3 (list:nil))))"), std::string::npos) << text;
  // This is (and #t (or #f #t) (not #f)): the or becomes (if #f #t #t), the not becomes (if #f #f
  // #t), and and nests them with #f as each else branch.
  EXPECT_NE(text.find("(if #t (if (if #f #t #t) (if #f #f #t) #f) #f)"), std::string::npos);
}

}  // namespace
}  // namespace ombrel
