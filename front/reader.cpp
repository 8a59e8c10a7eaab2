#include "front/reader.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/depth_guard.h"
#include "core/fatal.h"
#include "core/file.h"
#include "core/list.h"
#include "core/print.h"
#include "core/run.h"
#include "front/reader_chars.h"

namespace ombrel {
namespace {

// What read_atom reports of a token. It is a record of type 0, and shows as one in the report of a bad
// character constant: {u0 chars int? len ndots}.
struct Token {
  std::string_view chars;  // valid until the next read_atom
  bool int_p;              // an optional "-" and one or more decimal digits, nothing else
  std::int64_t len;
  std::int64_t ndots;
};

void dump(Printer& p, const Token& t, int depth) { dump_user_object(p, 0, depth, t.chars, t.int_p, t.len, t.ndots); }

using Forms = ListBuilder<const Sexp*>;

struct FileId {
  dev_t dev;
  ino_t ino;
};

// Shared by a file and everything it includes.
struct ReadContext {
  Console& console;
  std::vector<FileId> reading;  // the files being read, outermost first
};

void read_file_into(ReadContext& ctx, std::string_view path, Forms& out);

struct StringSource {
  const unsigned char* at;
  const unsigned char* end;
  int operator()() { return at < end ? *at++ : kEofChar; }
};

struct FileSource {
  File* file;
  int operator()() { return file_read_char(*file); }
};

struct FunctionSource {
  const std::function<int()>* read_char;
  int operator()() { return (*read_char)(); }
};

SexpList list2(const Sexp* a, const Sexp* b) { return cons(a, cons(b, SexpList{nullptr})); }

// One reader state over one character source. The lookahead holding kEofChar means "nothing buffered",
// so peek asks the source again there, also once the input has ended.
//
// Nesting (lists, prefixes, postfix forms, record values) recurses once per level, through read and its
// depth guard; the elements of a list, the fields of a record and the characters of a token or string
// are taken in loops.
template <class Source>
class Reader {
 public:
  Reader(ReadContext& ctx, Source source) : ctx_(ctx), source_(source) {}

  // The top-level form loop: every form of the input into `out`, each include form replaced by the
  // forms of its file.
  void top_level(Forms& out) {
    for (;;) {
      skip_whitespace();
      if (peek() == kEofChar) return;
      const Sexp* x = read();
      if (const Sexp* path = include_path(x)) {
        read_file_into(ctx_, path->text, out);
      } else {
        out.push(x);
      }
    }
  }

 private:
  int peek() {
    if (lookahead_ == kEofChar) lookahead_ = source_();
    return lookahead_;
  }

  int advance() {
    int c = lookahead_;
    lookahead_ = source_();
    return c;
  }

  // The string of (include "path"), compared by the symbol's identity; nullptr for any other form.
  static const Sexp* include_path(const Sexp* x) {
    if (!x->is(SexpKind::List)) return nullptr;
    SexpList l = x->items;
    if (!l || !l->head->is_symbol(sym::include)) return nullptr;
    l = l->tail;
    if (!l || l->tail || !l->head->is(SexpKind::String)) return nullptr;
    return l->head;
  }

  void skip_whitespace() {
    for (;;) {
      int c = peek();
      if (c == kEofChar) return;
      if (c == ';') {
        advance();
        // The line end stays: the next pass takes it as whitespace.
        for (int d = peek(); d != '\n' && d != '\r' && d != kEofChar; d = peek()) advance();
        continue;
      }
      if (!whitespace_p(c)) return;
      advance();
    }
  }

  // The longest run of non-delimiters, or one delimiter met first. States: 0 nothing yet, 1 a lone "-",
  // 2 an integer so far, 3 not an integer; 5 ends a non-integer, 6 an integer, 7 a one-delimiter token.
  Token read_atom() {
    token_.clear();
    int state = 0;
    std::int64_t ndots = 0;
    for (;;) {
      int c = peek();
      if (c == '.') ++ndots;
      int next;
      if (c == kEofChar) {
        if (state == 0) error("unexpected end-of-file");
        next = state == 2 ? 6 : 5;
      } else if (c == '-') {
        next = state == 0 ? 1 : 3;
      } else if (digit_p(c)) {
        next = state == 3 ? 3 : 2;
      } else if (delimiter_p(c)) {
        next = state == 0 ? 7 : state == 2 ? 6 : 5;
      } else {
        next = 3;
      }
      if (next <= 3 || next == 7) {
        advance();
        token_.push_back(static_cast<char>(c));
      }
      if (next <= 3) {
        state = next;
        continue;
      }
      return Token{token_, next == 6, static_cast<std::int64_t>(token_.size()), ndots};
    }
  }

  const Sexp* read() {
    DepthGuard guard;
    skip_whitespace();
    const Sexp* x;
    switch (peek()) {
      case ')':
        error("unexpected close-paren");
      case '#':
        x = read_hash();
        break;
      case ':':
        x = read_bare_constructor();
        break;
      case ',':
        x = read_prefixed(sym::comma);
        break;
      case '\'':
        x = read_prefixed(sym::quote);
        break;
      case '"':
        x = read_string_literal();
        break;
      case '{':
        x = read_record();
        break;
      case '(':
        x = sexp_list(read_list());
        break;
      case kEofChar:
        error("unexpected end of file");
      default:
        x = read_token_datum();
        break;
    }
    return postfix(x);
  }

  const Sexp* read_hash() {
    advance();
    int c = peek();
    switch (c) {
      case '(':
        return sexp_vector(read_list());
      case 'u':
      case 'U':
        advance();
        return sexp_undefined();
      case 'f':
      case 'F':
        advance();
        return sexp_bool(false);
      case 't':
      case 'T':
        advance();
        return sexp_bool(true);
      case 'o':
      case 'O':
        advance();
        return sexp_int(read_oct_int());
      case 'x':
      case 'X':
        advance();
        return sexp_int(read_hex_int());
      case '\\':
        advance();
        return read_char_constant();
      default:
        error1("syntax error", Char{c});
    }
  }

  // After "#\": the token right after the backslash, a delimiter included.
  const Sexp* read_char_constant() {
    Token t = read_atom();
    if (t.len == 1) return sexp_char(static_cast<unsigned char>(t.chars[0]));
    static constexpr struct {
      std::string_view name;
      int code;
    } kNames[] = {{"nul", 0}, {"eof", kEofChar}, {"tab", 9}, {"return", 13}, {"space", 32}, {"newline", 10}};
    for (const auto& n : kNames)
      if (t.chars == n.name) return sexp_char(n.code);
    error1("bad character constant", t);
  }

  // «:alt»: the alternative of no datatype ("nil").
  const Sexp* read_bare_constructor() {
    advance();
    Token t = read_atom();
    if (t.int_p) error1("expected symbol", t.chars);
    if (t.ndots != 0) error1("no dots allowed in constructor names", t.chars);
    return sexp_constructor(sym::nil, intern(t.chars));
  }

  const Sexp* read_prefixed(const Symbol* name) {
    advance();
    const Sexp* s = sexp_symbol(name);
    return sexp_list(list2(s, read()));
  }

  const Sexp* read_string_literal() {
    advance();
    text_.clear();
    int c = peek();
    for (;;) {
      if (c == '\\') {
        advance();
        int e = advance();
        int ch;
        switch (e) {
          case '\\': ch = '\\'; break;
          case '"': ch = '"'; break;
          case 't': ch = '\t'; break;
          case 'n': ch = '\n'; break;
          case 'r': ch = '\r'; break;
          case 'x':
          case 'X': ch = read_hex_code(); break;
          default: bad_escape();
        }
        text_.push_back(static_cast<char>(ch));
      } else if (c == '"') {
        advance();
        return sexp_string(text_);
      } else if (c == kEofChar) {
        error("unexpected end of file");
      } else {
        advance();
        text_.push_back(static_cast<char>(c));
      }
      c = peek();
    }
  }

  // Reports the characters collected so far, most recent first.
  [[noreturn]] void bad_escape() {
    List<Char> collected = nullptr;
    for (char ch : text_) collected = cons(Char{static_cast<unsigned char>(ch)}, collected);
    error1("bad backslash escape in string", collected);
  }

  const Sexp* read_record() {
    advance();
    ListBuilder<const Field*> fields;
    for (;;) {
      skip_whitespace();
      int c = peek();
      if (c == '}') {
        advance();
        return sexp_record(fields.finish());
      }
      name_.clear();
      while (name_char_p(c) || c == '.') {
        advance();
        name_.push_back(static_cast<char>(c));
        c = peek();
      }
      const Symbol* s = intern(name_);
      if (s == sym::ellipsis) {
        fields.push(field_t(s, sexp_bool(false)));
        continue;
      }
      skip_whitespace();
      if (peek() != '=') error1("expected '=' in record literal", s);
      advance();
      fields.push(field_t(s, read()));
    }
  }

  // A decimal integer, a symbol or an attribute chain (a.b.c nests to the left).
  const Sexp* read_token_datum() {
    Token t = read_atom();
    if (t.int_p) {
      const bool negative = t.chars[0] == '-';
      std::uint64_t n = 0;
      for (std::size_t i = negative ? 1 : 0; i < t.chars.size(); ++i) {
        int d = dec_digit_values.lookup(static_cast<unsigned char>(t.chars[i]));
        if (d < 0) error1("bad decimal digit?", t.chars);
        n = n * 10 + static_cast<std::uint64_t>(d);
      }
      return sexp_int(wrap_int(negative ? 0 - n : n));
    }
    if (t.ndots == 0 || t.ndots == t.len) return sexp_symbol(intern(t.chars));
    std::string_view rest = t.chars;
    std::size_t dot = rest.find('.');
    const Sexp* x = sexp_symbol(intern(rest.substr(0, dot)));
    while (dot != std::string_view::npos) {
      rest.remove_prefix(dot + 1);
      dot = rest.find('.');
      x = sexp_attribute(x, intern(rest.substr(0, dot)));
    }
    return x;
  }

  // After every datum: «dt:alt», «x::name» or «x[i]». A form built here gets no further postfix step.
  const Sexp* postfix(const Sexp* x) {
    skip_whitespace();
    int c = peek();
    if (c == ':') {
      advance();
      const Sexp* y = read();
      if (x->is(SexpKind::Symbol) && y->is(SexpKind::Symbol)) return sexp_constructor(x->sym, y->sym);
      if (y->is(SexpKind::Constructor) && y->sym == sym::nil)
        return sexp_list(cons(sexp_symbol(sym::method), list2(sexp_symbol(y->sym2), x)));
      error1("colon syntax", Pair<const Sexp*, const Sexp*>{x, y});
    }
    if (c == '[') {
      advance();
      const Sexp* i = read();
      skip_whitespace();
      if (peek() != ']') error("expected closing ]/} character");
      advance();
      return sexp_list(cons(sexp_symbol(sym::array_ref), cons(sexp_bool(false), list2(x, i))));
    }
    return x;
  }

  // Only ")" ends a list.
  SexpList read_list() {
    advance();
    ListBuilder<const Sexp*> items;
    for (;;) {
      skip_whitespace();
      if (peek() == ')') {
        advance();
        return items.finish();
      }
      items.push(read());
    }
  }

  int read_hex_digit(int c) {
    int v = hex_digit_values.lookup(c);
    if (v < 0) error("bad hex digit");
    return v;
  }

  // Exactly two hex digits; what follows stays in the lookahead.
  int read_hex_code() {
    int d1 = read_hex_digit(advance());
    int d2 = read_hex_digit(advance());
    return 16 * d1 + d2;
  }

  std::int64_t read_hex_int() { return read_int_in_base(hex_digit_values, 16); }
  std::int64_t read_oct_int() { return read_int_in_base(oct_digit_values, 8); }

  // «#x» and «#o»: an optional "-" and any number of digits (none gives 0); the first other character
  // ends the number and begins the next datum.
  std::int64_t read_int_in_base(const DigitTable& digits, std::uint64_t base) {
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      advance();
    }
    std::uint64_t n = 0;
    for (int d = digits.lookup(peek()); d >= 0; d = digits.lookup(peek())) {
      advance();
      n = n * base + static_cast<std::uint64_t>(d);
    }
    return wrap_int(negative ? 0 - n : n);
  }

  ReadContext& ctx_;
  Source source_;
  int lookahead_ = kEofChar;
  std::string token_, text_, name_;  // scratch, reused so characters cost no allocation
};

void read_file_into(ReadContext& ctx, std::string_view path, Forms& out) {
  DepthGuard guard;  // includes nest too
  ctx.console << "reading file " << to_printed_string(path) << "\n";
  File file = file_open_read(path);
  struct stat st;
  const bool known = fstat(file.fd, &st) == 0;
  if (known) {
    for (const FileId& id : ctx.reading)
      if (id.dev == st.st_dev && id.ino == st.st_ino) error1("include cycle", path);
    ctx.reading.push_back({st.st_dev, st.st_ino});
  }
  Reader<FileSource>(ctx, FileSource{&file}).top_level(out);
  if (known) ctx.reading.pop_back();
}

}  // namespace

SexpList read_file(Console& console, std::string_view path) {
  ReadContext ctx{console, {}};
  Forms out;
  read_file_into(ctx, path, out);
  return out.finish();
}

SexpList read_string(Console& console, std::string_view text) {
  ReadContext ctx{console, {}};
  Forms out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  Reader<StringSource>(ctx, StringSource{bytes, bytes + text.size()}).top_level(out);
  return out.finish();
}

SexpList reader(Console& console, const std::function<int()>& read_char) {
  ReadContext ctx{console, {}};
  Forms out;
  Reader<FunctionSource>(ctx, FunctionSource{&read_char}).top_level(out);
  return out.finish();
}

}  // namespace ombrel
