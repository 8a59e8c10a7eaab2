#include "backend/constants.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "backend/backend_globals.h"
#include "backend/c_interop.h"
#include "core/fatal.h"
#include "core/library.h"
#include "nodes/literal_dump.h"
#include "transform/datatype.h"

namespace ombrel {

namespace {
std::string dec(std::int64_t n) { return std::string(int_to_string(n)); }
std::string uptr(std::int64_t i, std::int64_t p) { return "UPTR(" + dec(i) + "," + dec(p) + ")"; }
}  // namespace

std::int64_t encode_immediate(const Literal* literal) {
  switch (literal->kind) {
    case LiteralKind::Int:
      // In unsigned arithmetic: 2n + 1 of the largest 63-bit integers does not fit a signed product.
      return static_cast<std::int64_t>((static_cast<std::uint64_t>(literal->number) << 1) | 1);
    case LiteralKind::Char:
      return static_cast<std::int64_t>((static_cast<std::uint64_t>(literal->number) << 8) | 2);
    case LiteralKind::Undefined:
      return 14;
    case LiteralKind::Constructor:
      if (literal->sym == sym::bool_) {
        if (literal->alt == sym::false_) return 6;
        if (literal->alt == sym::true_) return 262;
      }
      break;
    default:
      break;
  }
  error1("expected immediate literal ", literal);
}

std::string_view int_to_oct_string(std::int64_t n) {
  std::string digits;
  for (std::uint64_t u = static_cast<std::uint64_t>(n); u != 0; u >>= 3) digits.insert(digits.begin(), hex_digits[u & 7]);
  return arena().copy(digits);
}

std::string_view escape_string(std::string_view s) {
  const BackendGlobals& globals = backend_globals();
  std::string out;
  out.reserve(s.size());
  bool after_question_mark = false;
  for (unsigned char c : s) {
    // "??" would open a trigraph under the standard C modes: a second question mark goes in octal.
    const bool second_question_mark = after_question_mark && c == '?';
    after_question_mark = c == '?';
    if (second_question_mark) {
      out.append("\\077");
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); continue;
      case '\\': out.append("\\\\"); continue;
      case '\t': out.append("\\t"); continue;
      case '\n': out.append("\\n"); continue;
      case '\r': out.append("\\r"); continue;
      default: break;
    }
    if (globals.printable_p(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    const std::string_view digits = int_to_oct_string(c);
    if (digits.size() > 2) error1("unable to oct-encode character", Char{c});
    out.push_back('\\');
    out.append(3 - digits.size(), '0');
    out.append(digits);
  }
  return arena().copy(out);
}

std::string_view uohead(std::int64_t n, const Symbol* datatype, const Symbol* alternative, std::int64_t x) {
  if (datatype == sym::list && alternative == sym::cons) return "CONS_HEADER";
  if (x >= kFirstOversizedAlternative && !(datatype == sym::symbol && alternative == sym::t))
    error1("too many alternatives", alternative);
  return arena().copy("UOHEAD(" + dec(n) + "," + dec(x) + ")");
}

namespace {

// The state of the section while it writes the pool: the tables it looks things up in, indexed once,
// and the words of the constant being laid out.
class ConstantWriter {
 public:
  explicit ConstantWriter(const Context& context) {
    // Newest entries first in both tables; emplace keeps the first, as a lookup from the front would.
    for (const auto* e = context.datatypes; e; e = e->rest) datatypes_.emplace(e->key, e->value);
    for (const auto* e = context.symbol_literals; e; e = e->rest) symbols_.emplace(e->key, e->value);
  }

  void record_string(const Literal* literal, std::int64_t i) { strings_[literal] = i; }

  // Lays out the constant of pool index i and answers its array: word 0, then the laid-out words.
  std::vector<std::string> layout(const Literal* literal, std::int64_t i) {
    index_ = i;
    words_.clear();
    std::string word0 = walk(literal);
    words_.insert(words_.begin(), std::move(word0));
    return std::move(words_);
  }

  // The vectors with slots laid out so far, oldest constant first, a constant's inner vectors before it.
  const std::vector<std::string>& vectors() const { return vectors_; }

 private:
  struct Frame {
    const Literal* literal;
    LiteralList rest;  // the arguments or items still to walk
    std::int64_t alternative_index;
    std::vector<std::string> texts;
  };

  // Each object's words go out once all its parts are laid out, so a reference always points to a
  // lower position. An explicit stack, since a long quoted list nests as deep as it is long.
  std::string walk(const Literal* root) {
    std::string text;
    if (leaf(root, text)) return text;
    std::vector<Frame> stack;
    stack.push_back(open(root));
    for (;;) {
      Frame& top = stack.back();
      if (top.rest) {
        const Literal* next = top.rest->head;
        top.rest = top.rest->tail;
        if (leaf(next, text))
          top.texts.push_back(std::move(text));
        else
          stack.push_back(open(next));
        continue;
      }
      const std::int64_t p = static_cast<std::int64_t>(words_.size()) + 1;
      const std::int64_t n = static_cast<std::int64_t>(top.texts.size());
      if (top.literal->kind == LiteralKind::Vector) {
        words_.push_back("(" + dec(n) + "<<8)|TC_VECTOR");
        if (n > 0) vectors_.push_back(uptr(index_, p));
      } else
        words_.emplace_back(uohead(n, top.literal->sym, top.literal->alt, top.alternative_index));
      for (std::string& t : top.texts) words_.push_back(std::move(t));
      stack.pop_back();
      if (stack.empty()) return uptr(index_, p);
      stack.back().texts.push_back(uptr(index_, p));
    }
  }

  Frame open(const Literal* literal) {
    const std::int64_t x = literal->kind == LiteralKind::Constructor ? alternative_index(literal) : 0;
    return {literal, literal->items, x, {}};
  }

  // The word of a literal that lays out nothing; false for a vector or a constructor with arguments.
  bool leaf(const Literal* literal, std::string& text) {
    switch (literal->kind) {
      case LiteralKind::Constructor:
        if (literal->items) return false;
        text = get_uitag(literal->sym, literal->alt, alternative_index(literal));
        return true;
      case LiteralKind::Vector:
        return false;
      case LiteralKind::Symbol: {
        const auto found = symbols_.find(literal->sym);
        if (found == symbols_.end()) error1("unknown symbol?", literal->sym);
        text = uptr(found->second, 1);
        return true;
      }
      case LiteralKind::String: {
        const auto found = strings_.find(literal);
        if (found == strings_.end()) error("emit-constructed: lost string");
        text = "UPTR0(" + dec(found->second) + ")";
        return true;
      }
      default:
        text = dec(encode_immediate(literal));
        return true;
    }
  }

  std::int64_t alternative_index(const Literal* literal) {
    const auto found = datatypes_.find(literal->sym);
    if (found == datatypes_.end()) error1("no such datatype", literal->sym);
    return found->second->get(literal->alt)->index;
  }

  std::unordered_map<const Symbol*, const Datatype*> datatypes_;
  std::unordered_map<const Symbol*, std::int64_t> symbols_;
  std::unordered_map<const Literal*, std::int64_t> strings_;
  std::vector<std::string> words_;
  std::vector<std::string> vectors_;
  std::int64_t index_ = 0;
};

// The name as it stands, but for the bytes that would end the comment line or splice the next line into
// it: a line end (gcc also ends a line at a lone carriage return), and a backslash, or the slash of a
// trigraph for one (the standard C modes read it so), with nothing but blanks after it, as gcc splices
// at a backslash that spaces, tabs, vertical tabs, form feeds or NULs part from the line end.
std::string symbol_comment(std::string_view name) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\0'; };
  std::size_t end = name.size();
  while (end > 0 && blank(name[end - 1])) --end;
  const bool splices = end > 0 && (name[end - 1] == '\\' || name.substr(0, end).ends_with("?\?/"));
  std::string line = "// symbol ";
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (splices && i + 1 == end) line.append(name[i] == '\\' ? "\\134" : "\\057");
    else if (name[i] == '\n') line.append("\\012");
    else if (name[i] == '\r') line.append("\\015");
    else line.push_back(name[i]);
  }
  return line;
}

std::string internal_symbols_line(const Context& context) {
  List<std::string_view> texts = nullptr;
  std::int64_t m = 0;
  for (const auto* e = context.symbol_literals; e; e = e->rest, ++m)
    texts = cons(arena().copy(uptr(e->value, 1)), texts);
  return "zolt_int zolt_internal_symbols[] = {(" + dec(m) + "<<8)|TC_VECTOR, " + std::string(string_join(texts, ", ")) +
         "};";
}

// The vectors whose slots the collector takes as roots, since a program may store heap values into
// them. No line without one: the C of such a program stays as it was, and the collector's loop is
// compiled out.
void emit_constant_vectors(OutputFile& out, const std::vector<std::string>& vectors) {
  if (vectors.empty()) return;
  std::string line = "zolt_int zolt_constant_vectors[ZOLT_CONSTANT_VECTORS] = {";
  bool first = true;
  for (const std::string& v : vectors) {
    if (!first) line.append(", ");
    first = false;
    line.append(v);
  }
  line.append("};");
  out.write_string("#define ZOLT_CONSTANT_VECTORS " + dec(static_cast<std::int64_t>(vectors.size())));
  out.write_string(line);
}

}  // namespace

void emit_constructed(OutputFile& out, const Context& context) {
  const std::vector<const Literal*> pool = to_vector(reverse(context.literal_pool));
  ConstantWriter writer(context);
  std::int64_t symbol_count = 0;
  out.dedent();
  for (std::size_t n = 0; n < pool.size(); ++n) {
    const auto i = static_cast<std::int64_t>(n);
    const Literal* literal = pool[n];
    if (literal->kind == LiteralKind::String) {
      writer.record_string(literal, i);
      const std::string length = dec(static_cast<std::int64_t>(literal->text.size()));
      out.write_string("zolt_string constructed_" + dec(i) + " = {STRING_HEADER(" + length + "), " + length +
                       ", \"" + std::string(escape_string(literal->text)) + "\" };");
    } else if (literal->kind == LiteralKind::Symbol) {
      out.write_string(symbol_comment(literal->sym->name));
      out.write_string("zolt_int constructed_" + dec(i) + "[] = {" + uptr(i, 1) + ", SYMBOL_HEADER, UPTR0(" +
                       dec(i - 1) + "), INTCON(" + dec(symbol_count) + ")};");
      ++symbol_count;
    } else {
      std::string line = "zolt_int constructed_" + dec(i) + "[] = {";
      bool first = true;
      for (const std::string& word : writer.layout(literal, i)) {
        if (!first) line.push_back(',');
        first = false;
        line.append(word);
      }
      line.append("};");
      out.write_string(line);
    }
  }
  out.write_string(internal_symbols_line(context));
  emit_constant_vectors(out, writer.vectors());
  out.indent();
}

void emit_internal_symbols(OutputFile& out, const Context& context) {
  out.write_string(internal_symbols_line(context));
  out.indent();
}

}  // namespace ombrel
