/*
 * Builds the small C texts that the instruction writers splice into their lines. An operand goes
 * through wrap_in, then into the template by cexp_subst, and the filled expression comes back
 * through wrap_out; type variables pass both wrappers unchanged. Each wrapper tries its cases in
 * order and takes the first that fits, so a type variable must be ruled out before the
 * constructor's name is read. Joined texts are copied into the arena, because the strings they are
 * built in die on return.
 */
#include "backend/c_interop.h"

#include <initializer_list>
#include <string>

#include "backend/backend_globals.h"
#include "core/fatal.h"

namespace ombrel {

namespace {

// One new string of the pieces in order, allocated once.
std::string_view concat(std::initializer_list<std::string_view> pieces) {
  std::size_t total = 0;
  for (std::string_view p : pieces) total += p.size();
  std::string s;
  s.reserve(total);
  for (std::string_view p : pieces) s.append(p);
  return arena().copy(s);
}

bool c_integer_type_p(const Type* t) {
  return member_eq_p(t->name(), backend_globals().c_integer_type_names);
}

}  // namespace

std::string_view wrap_in(const Type* type, std::string_view x) {
  if (type->is_tvar()) return x;
  if (type->is_pred(sym::raw)) {
    const TypeList args = type->args();
    // (raw string) hands over the object pointer, ((zolt_string*)(r3)) for r3, where a plain
    // string below goes one step further to its data field.
    if (args && !args->tail && args->head->is_pred(sym::string)) return concat({"((zolt_string*)(", x, "))"});
    error1("unknown raw type in %cexp", type);
  }
  for (const Symbol* s : {sym::continuation, sym::char_, sym::symbol, sym::vector, sym::arrow, sym::ptr})
    if (type->name() == s) return x;
  // ombrel_type_to_c_type gets the whole buffer type because its text already is the pointer cast:
  // (buffer (struct foo)) held in r2 gives ((struct foo*)(((zolt_vector*)r2)+1)).
  if (type->is_pred(sym::buffer)) return concat({"(", ombrel_type_to_c_type(type), "(((zolt_vector*)", x, ")+1))"});
  if (type->is_pred(sym::cstring)) return concat({"(char*)", x});
  if (type->is_pred(sym::string)) return concat({"((zolt_string*)(", x, "))->data"});
  if (type->is_pred(sym::int_) || c_integer_type_p(type)) return concat({"unbox(", x, ")"});
  error1("wrap-in:", type);
}

std::string_view ombrel_type_to_c_type(const Type* type) {
  // Down the chain of one-argument struct and buffer wrappers without recursion, so a deeply nested
  // written type cannot exhaust the stack; the pieces go in front of and behind the innermost name.
  std::string prefix;
  List<std::string_view> suffixes = nullptr;  // innermost first once the walk is done
  const Type* t = type;
  for (;;) {
    const bool one_arg = t->is_pred() && t->args() && !t->args()->tail;
    if (one_arg && t->name() == sym::struct_) {
      prefix += "struct ";
    } else if (one_arg && t->name() == sym::buffer) {
      prefix += "(";
      // An outer buffer is met first and closed last: (buffer (buffer int)) collects "((", then
      // int, then "*)*)", which makes ((int*)*).
      suffixes = cons(std::string_view("*)"), suffixes);
    } else {
      break;
    }
    t = t->args()->head;
  }
  // A type variable, or a constructor whose arguments the walk could not take off, has no C name.
  if (!t->is_pred() || t->args()) error1("malformed ctype", std::string_view(type_repr(t)));
  std::string s = std::move(prefix);
  s.append(t->name()->name);
  for (std::string_view piece : each(suffixes)) s.append(piece);
  return arena().copy(s);
}

std::string_view wrap_out(const Type* type, std::string_view x) {
  if (type->is_tvar()) return x;
  if (type->is_pred(sym::ptr) || type->is_pred(sym::cstring)) return concat({"(object*)", x});
  if (type->is_pred(sym::bool_)) return concat({"ZOLT_TEST(", x, ")"});
  if (type->is_pred(sym::int_) || c_integer_type_p(type)) return concat({"box((zolt_int)", x, ")"});
  return x;
}

std::string_view cexp_subst(std::string_view template_, List<std::string_view> args) {
  // Splitting at each percent sign leaves every piece after the first starting with what followed
  // a sign. With r1 for hole 0, "%0+10%%" splits into "", "0+10", "", "" and gives r1+10%.
  const List<std::string_view> segments = string_split(template_, Char{'%'});
  std::string out(segments->head);
  for (List<std::string_view> l = segments->tail; l; l = l->tail) {
    const std::string_view seg = l->head;
    if (seg.empty()) {
      // "%%": one percent sign, and the text after the pair is never a hole.
      if (!l->tail) error1("malformed cexp template string", template_);
      l = l->tail;
      out.push_back('%');
      out.append(l->head);
    } else {
      if (seg[0] < '0' || seg[0] > '9') error1("malformed cexp template string", template_);
      // A hole is one digit, so "%12" is args[1] followed by the character 2.
      out.append(nth(args, seg[0] - '0'));
      out.append(seg.substr(1));
    }
  }
  return arena().copy(out);
}

std::string_view frob_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    switch (c) {
      case '!': out.append("_bang"); break;
      case '*': out.append("_splat"); break;
      case '?': out.append("_question"); break;
      case '-': out.append("_"); break;
      case '+': out.append("_plus"); break;
      case '%': out.append("_percent"); break;
      default:
        out.push_back('_');
        out.append(int_to_hex_string(c));
    }
  }
  // A name of "-" or "_" alone comes out as a bare underscore and is given a word instead.
  if (out == "_") return "minus";
  return arena().copy(out);
}

std::string_view gen_function_label(const Symbol* name) { return concat({"FUN_", frob_name(name->name)}); }

std::string_view get_uotag(const Symbol* datatype, const Symbol* alternative, std::int64_t index) {
  // These two have type codes of their own, so the index limit is not applied to them.
  if (datatype == sym::symbol && alternative == sym::t) return "TC_SYMBOL";
  if (datatype == sym::list && alternative == sym::cons) return "TC_PAIR";
  if (index >= kFirstOversizedAlternative) error1("too many alternatives", alternative);
  return concat({"UOTAG(", int_to_string(index), ")"});
}

std::string_view get_uitag(const Symbol* datatype, const Symbol* alternative, std::int64_t index) {
  if (datatype == sym::bool_ && alternative == sym::false_) return "(zolt_int)ZOLT_FALSE";
  if (datatype == sym::bool_ && alternative == sym::true_) return "(zolt_int)ZOLT_TRUE";
  if (datatype == sym::list && alternative == sym::nil) return "TC_NIL";
  return concat({"UITAG(", int_to_string(index), ")"});
}

Maybe<List<const Symbol*>> guess_record_type(const Context& context, SexpList signature) {
  ListBuilder<const Symbol*> wanted_builder;
  for (const Sexp* s : each(signature)) {
    if (!s->is(SexpKind::Symbol))
      error("Why, sometimes I've believed as many as six impossible things before breakfast.");
    if (s->sym != sym::ellipsis) wanted_builder.push(s->sym);
  }
  const List<const Symbol*> wanted = wanted_builder.finish();
  Maybe<List<const Symbol*>> found;
  for (const auto& entry : each(context.record_types)) {
    bool fits = true;
    // A record type may have more labels than the signature. With types (x y) and (x y z), the
    // signature (z ...) picks the second, while (x ...) fits both and gives nothing.
    for (const Symbol* label : each(wanted))
      if (!member_eq_p(label, entry.first)) { fits = false; break; }
    if (!fits) continue;
    if (found) return {};  // a second candidate: the layout is not known
    found = entry.first;
  }
  return found;
}

}  // namespace ombrel
