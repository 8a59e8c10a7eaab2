/*
 * Runs the type pass over small node trees built by hand and checks the resolved root type or the
 * exact transcript of a failure. Most tests go through Typing, which supplies the context, the
 * bool and list datatypes and a signature function to type_program; a few drive a Typer directly
 * to see the type fields before the resolving pass. Expected strings often hold variable ids, so
 * they also fix the order in which the rules make variables and type subnodes. In a reported
 * clash, the order of the two types is the order in which the rule hands them to unification. The
 * last tests compare the environment index with a plain list walk, type a node shared by two
 * places, and type a very deep tree.
 */
#include <gtest/gtest.h>

#include <functional>

#include "nodes/print.h"
#include "tests/infer/infer_fixture.h"
#include "infer/infer.h"
#include "types/resolve.h"
#include "infer/unify.h"
#include "core/entry.h"
#include "nodes/node_report.h"

namespace ombrel {
namespace {

using namespace test;
using testing::fatal_text;
using testing::outcome_of;

// Stand-ins for the datatype objects of bool and list: only their identity is used.
const char kBool = 0;
const char kList = 0;
// The result may be compared but not read through, since it is the address of a single char.
const Datatype* as_datatype(const char* c) { return reinterpret_cast<const Datatype*>(c); }

// Signatures of the constructors: a bool constructor takes no fields, cons takes an element and a
// list, and other list constructors take none. For list, each call makes a new variable a and
// makes it the scheme's generic, so a lookup uses up an id even before the scheme is instantiated.
const TypeScheme* alt_scheme(const Datatype* d, const Symbol* alt) {
  if (d == as_datatype(&kBool)) return type_scheme(nullptr, P("arrow", {P("bool")}));
  const Type* a = new_tvar();
  const Type* l = P("list", {a});
  if (alt == sym::cons) return type_scheme(types_of({a}), P("arrow", {l, a, P("list", {a})}));
  return type_scheme(types_of({a}), P("arrow", {l}));
}


struct Typing : InferRun {
  Console console;
  Typing() {
    console.capture();
    context.datatypes = alist_entry(sym::list, as_datatype(&kList), alist_entry(sym::bool_, as_datatype(&kBool),
                                                                                   Alist<const Symbol*, const Datatype*>{nullptr}));
  }
  // Types the tree as the driver does and answers the root's resolved type.
  std::string type_of(Node* root) {
    type_program(console, context, root, alt_scheme);
    return type_repr(root->type);
  }
  // The transcript of typing a tree that fails.
  std::string failure_of(Node* root) {
    // The run prints to the console that outcome_of passes in, not to the member. The tree keeps
    // the types written before the failure, and several tests look at them afterwards.
    return outcome_of([&](Console& c) { type_program(c, context, root, alt_scheme); }).out;
  }
};

// Fails first, then lists the node as the report saw it.
#define EXPECT_FAILS(typing, root, ...)           \
  do {                                            \
    const std::string out_ = (typing).failure_of(root); \
    EXPECT_EQ(out_, report(__VA_ARGS__));         \
  } while (0)

// Expected transcript of a clash between two types. Call it after the failing run: the listing
// prints the types the nodes hold at that moment, and before the run they would still be
// placeholders.
std::string report(const Node* node, std::string_view first, std::string_view second) {
  return "\n" + pp_node_text(node) + "\nType Error:\n\t" + std::string(first) + "\n\t" + std::string(second) +
         "\n\n***\nRuntime Error, halting: \"type error\"\n\"type error\"\n";
}

Node* id_fn(std::string_view name, std::string_view formal) { return fn(name, {formal}, ref(formal)); }

// ---- Driver and leaf rules ---------------------------------------------------------------------------

TEST(TypeProgram, PrimitiveVariablesFirstThenResolvedPreorder) {
  Typing t;
  Node* body = lit(1);
  Node* f = fn("f", {"x"}, ref("x"));
  Node* root = seq({f, body});
  EXPECT_EQ(t.type_of(root), "int");
  // t0..t2 are the primitive table's; x's variable is t3.
  EXPECT_EQ(type_repr(f->type), "t3->t3");
  EXPECT_EQ(type_repr(f->subs->head->type), "t3");
  // Tests that compare with a shared base type by pointer therefore use a Typer directly or stop
  // at a failure, before the resolving pass has replaced the types.
  EXPECT_NE(body->type, t.types.int_type);  // a resolved copy
}

TEST(TypeProgram, UntypedNodesGetANewPlaceholder) {
  Typing t;
  Node* arg = lit(1);
  // The signature is int and not an arrow, so the argument is left untyped and still holds the
  // shared placeholder when the resolving pass copies it.
  Node* c = cexp(nullptr, P("int"), {arg});
  t.type_of(seq({c}));
  EXPECT_TRUE(arg->type->is_pred(sym::qmark));
  EXPECT_NE(arg->type, t.types.placeholder_type);
}

TEST(TypeProgram, ConditionalWithIntTestReportsAfterTheListing) {
  Typing t;
  Node* a = lit(1);
  Node* b = lit(2);
  Node* c = lit(3);
  Node* n = cond({a, b, c});
  std::int64_t id = 29;
  for (Node* x : {a, b, c, n}) {
    x->id = id++;
    x->flags = 4;
  }
  // The three literals are already int, while the conditional still shows ? because its own type
  // is written last. The test's type is given to unification before bool. Size 4 is the node plus
  // its three subs, and flags 4 print in binary as 100.
  EXPECT_EQ(t.failure_of(n),
            "\n\n    32    4  100conditional : ?\n    29    1  100 literal 1 : int\n    30    1  100 literal 2 : int\n"
            "    31    1  100 literal 3 : int\n\nType Error:\n\tint\n\tbool\n\n***\nRuntime Error, halting: "
            "\"type error\"\n\"type error\"\n");
}


TEST(TypeProgram, SubstNodeIsListedThenTypingNYI) {
  Typing t;
  Node* s = make_node(node_subst(intern("a"), intern("b")), nodes_of({lit(1)}));
  std::string out = t.failure_of(s);
  // The node as a record: flags, id, size, subs, kind, type.
  const std::string node = "{u3 0 1 2 ({u3 0 0 1 () {u2 {u1 1}} {u1 ? () {u2 <u1> <u1> #f}}}) {u11 a b} {u1 ? () {u2 <u1> <u1> #f}}}";
  // The listing comes first, then the failure with the whole node as its argument. The inner
  // literal still has type ?, so the pass gave up before typing the subs.
  EXPECT_EQ(out, pp_node_text(s) + fatal_text("typing NYI", node));
}

TEST(Literals, BaseTypesShared) {
  Typing t;
  Typer typer(t.console, t.context, lit(0), alt_scheme);
  // The shared base type itself comes back, so equal pointers are expected here, with no resolving
  // pass in between.
  EXPECT_EQ(typer.type_node_bang(str("a"), nullptr), t.types.string_type);
  EXPECT_EQ(typer.type_node_bang(lit(1), nullptr), t.types.int_type);
  Node* ch = make_node(node_literal(literal_char('a')), nullptr);
  EXPECT_EQ(typer.type_node_bang(ch, nullptr), t.types.char_type);
  Node* u = make_node(node_literal(literal_undefined()), nullptr);
  EXPECT_EQ(typer.type_node_bang(u, nullptr), t.types.undefined_type);
  Node* s = make_node(node_literal(literal_symbol(intern("s"))), nullptr);
  EXPECT_EQ(typer.type_node_bang(s, nullptr), t.types.symbol_type);
  // type_of_star does not write the node's type field.
  Node* x = lit(5);
  typer.type_of_star(x, nullptr);
  EXPECT_EQ(x->type, t.types.placeholder_type);
}

TEST(Literals, BooleansAndQuotedLists) {
  Typing t;
  Node* b = make_node(node_literal(literal_bool(true)), nullptr);
  EXPECT_EQ(t.type_of(b), "bool");
  const Literal* nil = literal_constructor(sym::list, sym::nil, nullptr);
  // This is (cons 1 (cons 2 nil)). Each constructor gets its own instance of the signature, and
  // the element variables meet through the nested lists, where the literals make them int.
  const Literal* two = literal_constructor(
      sym::list, sym::cons,
      cons(literal_int(1), cons(literal_constructor(sym::list, sym::cons, cons(literal_int(2), cons(nil, LiteralList{nullptr}))),
                                LiteralList{nullptr})));
  EXPECT_EQ(Typing().type_of(make_node(node_literal(two), nullptr)), "list(int)");
}

TEST(Literals, ConstructorFailures) {
  {
    Typing t;
    t.context.datatypes = nullptr;
    // With no datatypes in the context, the lookup fails on the name bool before any signature is
    // asked for.
    EXPECT_EQ(t.failure_of(make_node(node_literal(literal_bool(true)), nullptr)),
              fatal_text("no such datatype", "bool"));
  }
  {
    // Fewer argument literals than fields: the first is typed, the second is missing.
    Typing t;
    // cons has two fields and gets one literal, so the element is typed and the walk then runs off
    // the end of the argument list.
    const Literal* short_cons = literal_constructor(sym::list, sym::cons, cons(literal_int(1), LiteralList{nullptr}));
    EXPECT_EQ(t.failure_of(make_node(node_literal(short_cons), nullptr)), fatal_text("", "\"list index out of range\""));
  }
  {
    // One too many: the extra one is not typed at all.
    Typing t;
    // The extra argument is a vector of an int and a string, which would be a type error if it
    // were typed. Getting bool shows that the walk follows the signature's fields and not the
    // arguments.
    const Literal* extra = literal_constructor(sym::bool_, sym::true_, cons(literal_vector(cons(literal_int(1), cons(literal_string("s"), LiteralList{nullptr}))), LiteralList{nullptr}));
    EXPECT_EQ(t.type_of(make_node(node_literal(extra), nullptr)), "bool");
  }
  {
    Typing t;
    auto strange = [](const Datatype*, const Symbol*) { return type_scheme(nullptr, P("int")); };
    std::string out = outcome_of([&](Console& c) {
      type_program(c, t.context, make_node(node_literal(literal_bool(false)), nullptr), strange);
    }).out;
    // rfind with position 0 tests for a prefix. The rest of the message, a dump of the scheme, is
    // left out of the comparison.
    EXPECT_EQ(out.rfind("\nstrange constructor scheme \n***\nRuntime Error, halting: {u1 int () ", 0), 0u) << out;
  }
}

TEST(Literals, Vectors) {
  Typing t;
  Node* empty1 = make_node(node_literal(literal_vector(nullptr)), nullptr);
  Node* empty2 = make_node(node_literal(literal_vector(nullptr)), nullptr);
  Typer typer(t.console, t.context, empty1, alt_scheme);
  // An empty vector has nothing to fix its element type, so each one gets its own variable: t3,
  // the first after the primitive table's, and then t4.
  EXPECT_EQ(type_repr(typer.type_node_bang(empty1, nullptr)), "vector(t3)");
  EXPECT_EQ(type_repr(typer.type_node_bang(empty2, nullptr)), "vector(t4)");
  Typing u;
  Node* mixed = make_node(node_literal(literal_vector(cons(literal_int(1), cons(literal_string("s"), LiteralList{nullptr})))), nullptr);
  EXPECT_FAILS(u, mixed, mixed, "int", "string");
}

TEST(Cexp, ConstantSignatureLeavesArgumentsUntyped) {
  Typing t;
  Node* arg = lit(1);
  Node* c = cexp(nullptr, P("int"), {arg});
  Typer typer(t.console, t.context, c, alt_scheme);
  // A signature that is not an arrow is taken as the result type itself, and the arguments are not
  // visited.
  EXPECT_EQ(type_repr(typer.type_node_bang(c, nullptr)), "int");
  EXPECT_EQ(arg->type, t.types.placeholder_type);
}

TEST(Cexp, WrongArgumentCountBeforeAnyIsTyped) {
  Typing t;
  Node* a = lit(1);
  Node* b = lit(2);
  // The first int is the result, so the signature takes two arguments and gets three. The unbound
  // reference would fail on its own if it were typed, so the count must be checked first.
  Node* c = cexp(nullptr, P("arrow", {P("int"), P("int"), P("int")}), {a, b, ref("unbound")});
  std::string out = t.failure_of(c);
  EXPECT_EQ(out.rfind("\nwrong number of args to cexp \n***\nRuntime Error, halting: {u3 0 3 4 (", 0), 0u) << out;
  EXPECT_EQ(a->type, t.types.placeholder_type);
}

TEST(Cexp, FreshInstancesRawParametersAndResults) {
  Typing t;
  const Type* g = new_tvar();  // t0, the written signature's variable; typing makes t1..t3 after it
  const Type* sig = P("arrow", {g, g});
  // Both calls share the same signature and generic g. Each instantiates it anew, so int in the
  // first does not clash with string in the second.
  Node* c1 = cexp(types_of({g}), sig, {lit(1)});
  Node* c2 = cexp(types_of({g}), sig, {str("s")});
  // raw is stripped from the parameter, so a plain string fits (raw string), but it is kept on the
  // result, so the root prints raw(int).
  Node* raw = cexp(nullptr, P("arrow", {P("raw", {P("int")}), P("raw", {P("string")})}), {str("x")});
  Node* root = seq({c1, c2, raw});
  EXPECT_EQ(t.type_of(root), "raw(int)");
  EXPECT_EQ(type_repr(c1->type), "int");
  EXPECT_EQ(type_repr(c2->type), "string");
}

TEST(Cexp, ArgumentClashPrintsTheParameterFirst) {
  Typing t;
  Node* c = cexp(nullptr, P("arrow", {P("int"), P("int")}), {str("s")});
  EXPECT_FAILS(t, c, c, "int", "string");
}

TEST(Varset, VariableFirstAndUndefinedResult) {
  Typing t;
  Node* f = fn("f", {"x"}, set("x", lit(1)));
  Node* root = call({f, lit(2)});
  EXPECT_EQ(t.type_of(root), "undefined");
  Typing u;
  Node* bad = set("x", str("s"));
  // The first assignment makes x int. The second then unifies the variable's type with the
  // value's, in that order, hence int before string in the report.
  Node* g = fn("g", {"x"}, seq({set("x", lit(1)), bad}));
  EXPECT_FAILS(u, g, bad, "int", "string");
}

TEST(Varset, UnboundBeforeTheValue) {
  Typing t;
  // Both names are unbound, and the report names the assigned variable, so it is looked up before
  // the value is typed.
  EXPECT_EQ(t.failure_of(set("nowhere", ref("alsonowhere"))), fatal_text("apply-tenv: unbound variable", "nowhere"));
}

// ---- Conditionals, sequences, functions, calls -------------------------------------------------------

TEST(Conditional, BranchesThenElseObject) {
  Typing t;
  Node* n = cond({make_node(node_literal(literal_bool(true)), nullptr), lit(1), lit(2)});
  EXPECT_EQ(t.type_of(n), "int");
  Typing u;
  Node* m = cond({make_node(node_literal(literal_bool(true)), nullptr), lit(1), str("s")});
  // The test expression is a proper bool, so the clash is between the branches, then before else,
  // and is reported at the conditional itself.
  EXPECT_FAILS(u, m, m, "int", "string");
}

TEST(Conditional, MalformedAfterItsSubsAreTyped) {
  Typing t;
  Node* a = lit(1);
  Node* b = lit(2);
  Node* n = cond({a, b});
  std::string out = t.failure_of(n);
  EXPECT_EQ(out.rfind("\nmalformed conditional \n***\nRuntime Error, halting: {u3 0 2 3 (", 0), 0u) << out;
  // The shared int type in both fields shows that the subs were typed before the missing else
  // branch was noticed.
  EXPECT_EQ(a->type, t.types.int_type);
  EXPECT_EQ(b->type, t.types.int_type);
}

TEST(Sequence, LastTypeAndEmpty) {
  Typing t;
  EXPECT_EQ(t.type_of(seq({str("s"), lit(1)})), "int");
  Typing u;
  EXPECT_EQ(u.failure_of(seq({})), fatal_text("", "\"empty sequence?\""));
}

TEST(Function, FormalsNumberedBeforeTheResult) {
  Typing t;
  Node* f = fn("f", {"x", "y"}, call({ref("x"), ref("y")}));
  EXPECT_EQ(t.type_of(f), "(t4->t5, t4)->t5");  // x is t3, y t4, the result t5
  Typing u;
  EXPECT_EQ(u.type_of(fn("g", {}, lit(1))), "()->int");
}

TEST(Function, FormalsAreMonomorphic) {
  Typing t;
  // (x 1) has linked x to an arrow that takes int. Unification goes down into the arrows here, so
  // the report shows the parts that clash, int and string, and not the two arrows.
  Node* second = call({ref("x"), str("s")});
  Node* f = fn("f", {"x"}, seq({call({ref("x"), lit(1)}), second}));
  EXPECT_FAILS(t, f, second, "int", "string");
}

TEST(Call, CalleeFirstAndEmpty) {
  Typing t;
  Node* c = call({lit(1), lit(2)});
  // The callee's type int comes first. The other side is the arrow built for the call, from the
  // argument's type int and a new result variable t3.
  EXPECT_FAILS(t, c, c, "int", "int->t3");
  Typing u;
  EXPECT_EQ(u.failure_of(call({})), fatal_text("", "\"empty call?\""));
  Typing w;
  EXPECT_EQ(w.type_of(call({fn("k", {}, str("s"))})), "string");
}

// ---- Bindings ----------------------------------------------------------------------------------------

TEST(Let, MonomorphicAndShadowing) {
  Typing t;
  Node* second = call({ref("f"), str("s")});
  // The bound function is the identity, yet let does not generalise it, so the first call ties f
  // to int and the second clashes.
  Node* root = let({"f"}, {id_fn("lam", "x"), seq({call({ref("f"), lit(1)}), second})});
  EXPECT_FAILS(t, root, second, "int", "string");
  Typing u;
  // With duplicate names the later binding wins, here the string. The next case shows that an init
  // does not see the other names of the same let, and the last that a missing init runs off the
  // sub list.
  EXPECT_EQ(u.type_of(let({"x", "x"}, {lit(1), str("s"), ref("x")})), "string");
  Typing w;
  EXPECT_EQ(w.failure_of(let({"a", "b"}, {ref("b"), lit(1), ref("a")})), fatal_text("apply-tenv: unbound variable", "b"));
  Typing v;
  EXPECT_EQ(v.failure_of(let({"a", "b"}, {lit(1)})), fatal_text("", "\"list index out of range\""));
}

TEST(Fix, RecursiveIdentityUsedAtTwoTypes) {
  Typing t;
  // The name top has no binding in this fix, and such a component does no harm. Inside its own
  // init id has one type; it becomes polymorphic once its group is done, so both calls in the body
  // are accepted.
  t.context.components = components({{"top"}, {"id"}});
  // (fix ((id (lambda (x) (if #t x (id x))))) (begin (id 1) (id "s")))
  Node* body = cond({make_node(node_literal(literal_bool(true)), nullptr), ref("x"), call({ref("id"), ref("x")})});
  Node* root = fix({"id"}, {fn("id", {"x"}, body), seq({call({ref("id"), lit(1)}), call({ref("id"), str("s")})})});
  EXPECT_EQ(t.type_of(root), "string");
}

TEST(Fix, GroupsByComponentsThenLeftoversInNameOrder) {
  // f uses nothing, g uses f at two types: f's group is generalised before g is typed.
  Typing t;
  t.context.components = components({{"f"}, {"g"}});
  Node* g = fn("g", {}, seq({call({ref("f"), lit(1)}), call({ref("f"), str("s")})}));
  Node* root = fix({"g", "f", "h"}, {g, id_fn("f", "x"), id_fn("h", "y"), ref("h")});
  // g takes t7 to t10: an instance of f and a call result, twice. h's formal is then t11, and the
  // reference in the body makes the instance t12. h is in no component and is still typed and
  // generalised.
  EXPECT_EQ(t.type_of(root), "t12->t12");  // h's formal is t11
  // Reordered bindings f, g, h get t3, t4, t5 before any init is typed; f's formal is t6.
  EXPECT_EQ(type_repr(root->subs->tail->head->type), "t6->t6");
}

TEST(Fix, OneComponentIsMonomorphicInside) {
  Typing t;
  t.context.components = components({{"a", "b"}});
  Node* inner = call({ref("a"), str("s")});
  Node* a = fn("a", {"x"}, call({ref("b"), ref("x")}));
  Node* b = fn("b", {"y"}, seq({call({ref("a"), lit(1)}), inner}));
  std::string out = t.failure_of(fix({"a", "b"}, {a, b, lit(0)}));
  // b has the greater symbol index: its init is typed first and holds the clash.
  EXPECT_EQ(out, report(inner, "int", "string"));
}

TEST(Fix, MutualRecursionGeneralisedAfterTheGroup) {
  Typing t;
  // even and odd form one group, so each sees the other with a single type while the inits are
  // typed, and both become polymorphic together afterwards.
  t.context.components = components({{"even", "odd"}});
  Node* even = fn("even", {"x"}, call({ref("odd"), ref("x")}));
  Node* odd = fn("odd", {"y"}, call({ref("even"), ref("y")}));
  Node* root = fix({"even", "odd"}, {even, odd, seq({call({ref("even"), lit(1)}), call({ref("odd"), str("s")})})});
  // The bindings are t3 and t4, the two inits use t5 to t8, and (even 1) uses t9 to t11. odd's
  // instance then has result t12 and parameter t13, and the call's own result variable t14 joins
  // t12.
  EXPECT_EQ(t.type_of(root), "t12");  // the second call's result joined its instance's t12
}

TEST(Fix, WithoutNamesAndDuplicates) {
  Typing t;
  EXPECT_EQ(t.type_of(fix({}, {lit(1)})), "int");
  // Three is the primitive table's share alone: a fix without names makes no variable of its own.
  EXPECT_EQ(t.globals.tvar_counter.get(), 3);
  Typing u;
  EXPECT_EQ(u.failure_of(fix({"a", "a"}, {lit(1), lit(2), lit(3)})), fatal_text("key already present in map", "a"));
  Typing v;
  EXPECT_EQ(v.failure_of(fix({"a"}, {lit(1)})), fatal_text("", "\"list index out of range\""));
}

TEST(Fix, LocalHelperOverABoundFormalIsNotGeneralised) {
  // (lambda (k) (begin (k 1) (fix ((h (lambda () (k 2)))) (begin (int-op (h)) (string-op (h)))))): once
  // k is bound to (arrow r int), h's result r is free in the environment, so h is not generic in it.
  Typing t;
  t.context.components = components({{"h"}});
  const Type* int_op = P("arrow", {P("int"), P("int")});
  const Type* string_op = P("arrow", {P("string"), P("string")});
  Node* h = fn("h", {}, call({ref("k"), lit(2)}));
  Node* second = cexp(nullptr, string_op, {call({ref("h")})});
  Node* inner = fix({"h"}, {h, seq({cexp(nullptr, int_op, {call({ref("h")})}), second})});
  // (k 1) links k to an arrow with result r. h returns that same r, so the int operation makes it
  // int, and the string operation then finds int where it expects string, its parameter type.
  Node* outer = fn("outer", {"k"}, seq({call({ref("k"), lit(1)}), inner}));
  EXPECT_FAILS(t, outer, second, "string", "int");
  // Where the formal is unbound, its variables are the helper's own business as before.
  Typing u;
  u.context.components = components({{"h"}});
  Node* h2 = fn("h", {"y"}, ref("y"));
  Node* inner2 = fix({"h"}, {h2, seq({cexp(nullptr, int_op, {call({ref("h"), lit(1)})}),
                                      cexp(nullptr, string_op, {call({ref("h"), str("s")})})})});
  // k is not used, so it keeps its variable t3. h's formal y appears in no outer entry, so h is
  // generic and may be used at both int and string.
  EXPECT_EQ(u.type_of(fn("outer", {"k"}, inner2)), "t3->string");
}

TEST(Fix, AssignedPolymorphicFunctionIsNotGeneralised) {
  // (fix ((f (lambda (x) x))) (begin (set! f (lambda (n) (+ n 1))) (f "s"))): the assignment must hold.
  Typing t;
  t.context.components = components({{"f"}});
  Node* incr = fn("incr", {"n"}, cexp(nullptr, P("arrow", {P("int"), P("int")}), {ref("n")}));
  Node* use = call({ref("f"), str("s")});
  // The assignment sits in the body, which is typed after f's group, so f has to be known as
  // assigned before the pass gets there. Otherwise the set and the call would each get their own
  // instance and the clash would go unseen.
  Node* root = fix({"f"}, {id_fn("f", "x"), seq({set("f", incr), use})});
  std::string out = t.failure_of(root);
  EXPECT_NE(out.find("varref f : int->int\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nType Error:\n\tint\n\tstring\n"), std::string::npos) << out;
  // Without the assignment the same function is polymorphic.
  Typing u;
  u.context.components = components({{"f"}});
  EXPECT_EQ(u.type_of(fix({"f"}, {id_fn("f", "x"), seq({call({ref("f"), lit(1)}), call({ref("f"), str("s")})})})), "string");
}

TEST(Fix, InitTypeFieldKeepsWhatTypingReturned) {
  Typing t;
  t.context.components = components({{"f"}});
  Node* f = id_fn("f", "x");
  Node* root = fix({"f"}, {f, ref("f")});
  Typer typer(t.console, t.context, root, alt_scheme);
  const Type* result = typer.type_node_bang(root, nullptr);
  EXPECT_EQ(root->type, result);
  EXPECT_TRUE(f->type->is_pred(sym::arrow));
  // f's binding variable is t3 and x is t4. The field holds the arrow that the init's typing
  // returned, neither the binding variable nor an instance of the scheme.
  EXPECT_EQ(type_repr(f->type), "t4->t4");
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

// Checks the index against alist_lookup as the reference answer. With five names over some 3000
// environments, shadowing is frequent, and since a new one may extend any earlier one, the
// environments branch and the index cannot rely on the newest being the one in use.
TEST(EnvIndex, AnswersAsTheListWalkDoes) {
  test::InferRun run;
  EnvIndex index;
  const TypeScheme* schemes[8];
  for (auto& s : schemes) s = mono_scheme(new_tvar());
  const Symbol* names[5];
  for (int i = 0; i < 5; ++i) names[i] = intern("n" + std::to_string(i));
  // A tree of environments: each new one extends a pseudo-randomly chosen earlier one.
  std::vector<TypeEnv> envs{nullptr};
  std::uint32_t seed = 12345;
  // The seed is fixed, so a failing run can be repeated. The unsigned multiplication wraps, and
  // the shift drops the low bits, which repeat after short periods in such a generator.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
  for (int i = 0; i < 3000; ++i) {
    TypeEnv base = envs[next() % envs.size()];
    envs.push_back(index.extend(names[next() % 5], schemes[next() % 8], base));
  }
  // One environment behind a foreign entry is walked as a list.
  envs.push_back(index.extend(names[0], schemes[0], tenv_extend(names[1], schemes[1], envs.back())));
  for (TypeEnv e : envs)
    for (const Symbol* n : names) {
      Maybe<const TypeScheme*> want = alist_lookup(e, n);
      // The index answers null for an unbound name, so an empty result of the list lookup is
      // mapped to null before comparing.
      ASSERT_EQ(index.lookup(n, e), want ? *want : nullptr);
    }
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

using namespace test;

TEST(SharedNodes, TypedAtEveryPlaceKeepingTheLast) {
  InferRun run;
  Console c;
  c.capture();
  Node* v = make_node(node_literal(literal_vector(nullptr)), nullptr);
  Node* root = seq({v, v});
  // The tree holds no constructor literal, so no signature function is needed and null will do.
  Typer typer(c, run.context, root, nullptr);
  typer.type_node_bang(root, nullptr);
  // t3 at the first place, t4 at the second.
  EXPECT_EQ(type_repr(v->type), "vector(t4)");
  // A sequence has the type of its last sub, so the root and the shared node end with the same
  // pointer, the one from the second visit.
  EXPECT_EQ(root->type, v->type);
}

// Each level adds a call and a function, so the recursion goes about 40000 nodes deep, both in
// typing and in resolving. That is why the work runs inside on_big_stack.
TEST(DeepTrees, TypeAndResolveOnTheBigStack) {
  EXPECT_EQ(on_big_stack([] {
    InferRun run;
    Console c;
    c.capture();
    // ((lambda (x0) ((lambda (x1) ... x0 ...) 1)) 1), 20000 levels.
    const int depth = 20000;
    Node* body = ref("x0");
    // The tree is built from the inside out, so x0 ends up outermost. The innermost body refers to
    // x0, and its lookup has to pass the bindings of the 19999 other formals.
    for (int i = depth - 1; i >= 0; --i) body = call({fn("f", {"x" + std::to_string(i)}, body), lit(i)});
    type_program(c, run.context, body, nullptr);
    EXPECT_EQ(type_repr(body->type), "int");
    EXPECT_EQ(type_repr(body->subs->head->type), "int->int");
    return 0;
  }), 0);
}

}  // namespace
}  // namespace ombrel
