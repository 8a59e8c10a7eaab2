// The words the C text allocates between two heap checks, from each function's entry and from each return
// label to the end of the stretch, against what the head-room measure says of the same stretches: a small
// program per allocating kind, compiled in-process. A size the emitter writes that differs from the one
// the measure counts fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backend/c_interop.h"
#include "backend/emit.h"
#include "backend/heap_room.h"
#include "driver/driver.h"
#include "tests/driver/run_dir.h"

namespace ombrel {
namespace {

using testing::InDir;
using testing::RunDir;

// What the measure says of the tree: each function body's stretch, by the function's label in the C text,
// and the stretch after each return label, of the root and of every body.
struct Measured {
  std::map<std::string, std::int64_t> functions;
  std::vector<std::int64_t> after_returns;

  void stretch(const Insn* stream, const std::string* label) {
    ReturnNeeds after_return;
    const std::int64_t words = stretch_words(stream, after_return);
    if (label) functions[*label] = words;
    for (const auto& [invoke, need] : after_return) after_returns.push_back(need);
    functions_in(stream);
  }

 private:
  void functions_in(const Insn* insn) {
    for (; insn; insn = insn->k && insn->k->kind == ContKind::K ? insn->k->insn : nullptr) {
      switch (insn->kind) {
        case InsnKind::Close: {
          const std::string label(gen_function_label(insn->name));
          stretch(insn->body, &label);
          break;
        }
        case InsnKind::Test:
        case InsnKind::Testcexp:
          functions_in(insn->then);
          functions_in(insn->else_);
          break;
        case InsnKind::Nvcase:
        case InsnKind::Pvcase:
          for (const Insn* body : each(insn->bodies)) functions_in(body);
          if (insn->else_body) functions_in(*insn->else_body);
          break;
        case InsnKind::Fatbar:
          functions_in(insn->alt0);
          functions_in(insn->alt1);
          break;
        default: break;
      }
    }
  }
};

struct Compiled {
  int status = -1;
  std::string out;
  std::string c;
  Measured measured;
};

// Compiles source with -c in a run directory; the emitter's writer measures the tree it is given first.
Compiled compile(const std::string& source) {
  RunDir dir;
  dir.write("prog.scm", source);
  InDir in(dir.path());
  Compiled r;
  Stages stages;
  stages.writers.emit_program = [&r](OutputFile& out, Context& context, const Insn* root) {
    r.measured.stretch(root, nullptr);
    emit_program(out, context, root);
  };
  const char* argv[] = {"ombrelc", "prog.scm", "-c"};
  Console console;
  console.capture();
  std::string ticks;
  r.status = run_compiler(console, 3, argv, &ticks, stages);
  r.out = console.captured();
  r.c = dir.read("prog.c");
  return r;
}

// ---- The C text ----

struct Line {
  std::size_t indent;
  std::string_view text;  // without the indentation
};

std::vector<Line> lines_of(std::string_view c) {
  std::vector<Line> lines;
  while (!c.empty()) {
    const std::size_t end = std::min(c.find('\n'), c.size());
    const std::string_view line = c.substr(0, end);
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    lines.push_back({indent, line.substr(indent)});
    c.remove_prefix(std::min(end + 1, c.size()));
  }
  return lines;
}

// The words from a function's entry or a return label to the end of the stretch, as the C text allocates
// them: the number each allocate and alloc_no_clear passes, taken as the runtime takes it; an if takes its
// larger arm, then what follows it if that arm goes on; a nested function is a stretch of its own. Sizes
// known only at run time are left out. The programs here have no switches and no fallback regions.
class StretchReader {
 public:
  explicit StretchReader(std::string_view c) : lines_(lines_of(c)) {}

  // The stretch after each return label: a label right after the call line at its level.
  std::vector<std::int64_t> after_returns() {
    std::vector<std::int64_t> words;
    for (i_ = 1; i_ < lines_.size(); ++i_) {
      const Line& line = lines_[i_];
      const Line& call = lines_[i_ - 1];
      if (!(line.indent == call.indent && call.text.find("goto ") != std::string_view::npos &&
            line.text.size() > 2 && line.text[0] == 'L' && line.text.back() == ':' &&
            line.text.find_first_not_of("0123456789", 1) == line.text.size() - 1))
        continue;
      const std::size_t label = i_++;
      const Words w = block(line.indent);
      // The programs here return within the block of the call.
      EXPECT_TRUE(w.ends) << lines_[label].text;
      words.push_back(w.words);
      i_ = label;
    }
    return words;
  }

  // The stretch of the function whose body follows the label; -1 without the label.
  std::int64_t function(const std::string& label) {
    for (i_ = 0; i_ < lines_.size(); ++i_)
      if (lines_[i_].text == label + ":") {
        const std::size_t indent = lines_[i_].indent + 2;
        ++i_;
        return block(indent).words;
      }
    ADD_FAILURE() << "no " << label << " in the C text";
    return -1;
  }

 private:
  struct Words {
    std::int64_t words = 0;
    bool ends = false;  // a return or a call ends the stretch within
  };

  // The lines from i_ at indent or deeper; leaves i_ at the first line of a lower indent.
  Words block(std::size_t indent) {
    Words w;
    while (at(indent)) {
      const std::string_view text = lines_[i_].text;
      EXPECT_FALSE(text.starts_with("switch") || text.find("fatbar_") != std::string_view::npos) << text;
      if (text.starts_with("if ZOLT_IS_TRUE(")) {
        ++i_;
        const Words then = block(indent + 2);
        expect_line(indent, "} else {");
        const Words else_ = block(indent + 2);
        expect_line(indent, "}");
        const Words rest = then.ends && else_.ends ? Words{0, true} : block(indent);
        w.words += std::max(then.words + (then.ends ? 0 : rest.words),
                            else_.words + (else_.ends ? 0 : rest.words));
        w.ends = rest.ends;
        break;
      }
      if (text.starts_with("goto L") && i_ + 1 < lines_.size() && lines_[i_ + 1].text.starts_with("FUN_")) {
        // A nested function's definition: on to its end label.
        const std::string end(text.substr(5, text.size() - 6));
        while (++i_ < lines_.size() && !(lines_[i_].indent == indent && lines_[i_].text == end + ":")) {
        }
        ++i_;
        continue;
      }
      w.words += allocated(text);
      ++i_;
      if (text.starts_with("ZOLT_RETURN(") || text.find("goto ") != std::string_view::npos) {
        w.ends = true;
        break;
      }
    }
    // What follows the end of the stretch in this block is not reached from the entry.
    while (at(indent)) ++i_;
    return w;
  }

  bool at(std::size_t indent) const { return i_ < lines_.size() && lines_[i_].indent >= indent; }

  void expect_line(std::size_t indent, std::string_view text) {
    EXPECT_TRUE(i_ < lines_.size() && lines_[i_].indent == indent && lines_[i_].text == text)
        << "expected " << text << (i_ < lines_.size() ? " at " + std::string(lines_[i_].text) : "");
    ++i_;
  }

  // The words of the line's allocate or alloc_no_clear with a size given as a number.
  static std::int64_t allocated(std::string_view text) {
    for (std::string_view call : {"allocate (", "alloc_no_clear ("}) {
      const std::size_t at = text.find(call);
      if (at == std::string_view::npos) continue;
      const std::size_t close = text.rfind(");");
      const std::size_t comma = text.rfind(',', close);
      std::string_view size = text.substr(comma + 1, close - comma - 1);
      size.remove_prefix(std::min(size.find_first_not_of(' '), size.size()));
      std::int64_t n = -1;
      const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
      if (ec == std::errc{} && end == size.data() + size.size()) return object_words(n);
      // A run-time size (%make-vector, %callocate): reserved by its own check.
      EXPECT_NE(text.find("unbox("), std::string_view::npos) << "a size neither a number nor run-time: " << text;
      return 0;
    }
    return 0;
  }

  std::vector<Line> lines_;
  std::size_t i_ = 0;
};

// The lines of the function's definition: from its label to its end label.
std::string definition(std::string_view c, const std::string& label) {
  const std::vector<Line> lines = lines_of(c);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].text != label + ":") continue;
    for (std::size_t j = i + 1; j < lines.size() && lines[j].indent > lines[i].indent; ++j)
      (text += lines[j].text) += '\n';
    break;
  }
  return text;
}

// ---- The programs ----

// f counts down to the arm under test, so that it stays a function of its own.
std::string counting_down(const std::string& arm, const std::string& before = "") {
  return before + "(define (f n)\n  (if (%%cexp (int int -> bool) \"%0 == %1\" n 0)\n      " + arm +
         "\n      (f (%%cexp (int -> int) \"%0-1\" n))))\n(f 3)\n";
}

const std::string kShape = "(datatype shape (:dot int) (:box int int int) (:none))\n";

TEST(HeapWords, EachFunctionsCTextAllocatesWhatTheMeasureCounts) {
  struct Case {
    const char* kind;
    std::string program;
    const char* written;  // a line of the kind in the C text of f
  } cases[] = {
      {"environment: the arguments of a call",
       counting_down("(g n n)", "(define (g a b)\n  (if (%%cexp (int int -> bool) \"%0 == %1\" a 0) b"
                                " (g (%%cexp (int -> int) \"%0-1\" a) b)))\n"),
       "allocate (TC_TUPLE, "},
      {"closure", counting_down("(lambda (x) (%%cexp (int int -> int) \"%0+%1\" x 1))"),
       "allocate (TC_CLOSURE, "},
      {"invoke frame: a register kept across the call",
       "(define (f n)\n  (if (%%cexp (int int -> bool) \"%0 == %1\" n 0)\n      0\n"
       "      (%%cexp (int int -> int) \"%0+%1\" (f (%%cexp (int -> int) \"%0-1\" n))"
       " (f (%%cexp (int -> int) \"%0-1\" n)))))\n(f 3)\n",
       "t[4] = r"},
      {"%dtcon", counting_down("(shape:box n n n)", kShape), "alloc_no_clear (UOTAG(1),"},
      {"%dtcon without fields: an immediate", counting_down("(shape:none)", kShape), "(object*)UITAG("},
      {"%vcon", counting_down("(:pair n n n n)"), "allocate (UOTAG(0), "},
      {"%vcon without fields: an immediate", counting_down("(:nothing)"), "(object*)UITAG("},
      {"record literal", counting_down("{x=n y=n z=n}"), "allocate (UOTAG(0), "},
      {"record literal beside a vector of run-time length", counting_down("{v=(%make-vector #f n n) w=n}"),
       "alloc_no_clear (TC_VECTOR, unbox("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Compiled r = compile(c.program);
    ASSERT_EQ(r.status, 14) << r.out;
    ASSERT_FALSE(r.measured.functions.empty());
    StretchReader reader(r.c);
    bool has_f = false;
    for (const auto& [label, words] : r.measured.functions) {
      EXPECT_EQ(reader.function(label), words) << label << " in\n" << definition(r.c, label);
      if (!label.starts_with("FUN_f_")) continue;
      has_f = true;
      // The kind is in f's code.
      const std::string f = definition(r.c, label);
      EXPECT_NE(f.find(c.written), std::string::npos) << f;
    }
    EXPECT_TRUE(has_f);
    std::vector<std::int64_t> measured = r.measured.after_returns, read = reader.after_returns();
    std::sort(measured.begin(), measured.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, measured) << "after the return labels";
  }
}

}  // namespace
}  // namespace ombrel
