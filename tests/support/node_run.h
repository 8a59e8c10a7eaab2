// A run with start-up done as far as the node passes need it (the run's symbols, counters and
// placeholder type), and helpers to build node trees from source text and to catch a fatal report.
#pragma once
#include <functional>
#include <string>

#include "core/fatal.h"
#include "core/run.h"
#include "front/sexp_print.h"
#include "nodes/convert.h"
#include "nodes/print.h"
#include "state/globals.h"
#include "tests/front/first_form.h"
#include "tests/support/run_state.h"
#include "types/type.h"

namespace ombrel::test {

// The converter's tree of the one form that `text` reads as.
inline Node* convert(std::string_view text) { return walk(sx(text)); }

// A compact text of a tree, each node as id ":" its kind, the subs in brackets: 3:call[0:f 1:a],
// 2:let(x y)[...], 0:'1 for a literal, 4:%rextend a[...] for a primitive, 1:set! x[...].
inline void shape(std::string& out, const Node* n) {
  out += std::to_string(n->id) + ":";
  const NodeT* t = n->t;
  auto names = [&](List<const Symbol*> l) {
    out += "(";
    for (bool first = true; const Symbol* s : each(l)) {
      if (!first) out += " ";
      first = false;
      out += s->name;
    }
    out += ")";
  };
  switch (t->kind) {
    case NodeKind::Varref: out += t->name->name; break;
    case NodeKind::Varset: out += "set! " + std::string(t->name->name); break;
    case NodeKind::Literal: out += "'" + literal_to_string(t->literal); break;
    case NodeKind::Cexp: out += "cexp " + type_repr(t->sig) + " " + std::string(t->template_); break;
    case NodeKind::Nvcase:
      out += "nvcase " + std::string(t->name->name);
      names(t->names);
      out += "(";
      for (bool first = true; std::int64_t a : each(t->arities)) {
        if (!first) out += " ";
        first = false;
        out += std::to_string(a);
      }
      out += ")";
      break;
    case NodeKind::Sequence: out += "seq"; break;
    case NodeKind::Conditional: out += "if"; break;
    case NodeKind::Function: out += "fn " + std::string(t->name->name); names(t->names); break;
    case NodeKind::Call: out += "call"; break;
    case NodeKind::Let: out += "let"; names(t->names); break;
    case NodeKind::Fix: out += "fix"; names(t->names); break;
    case NodeKind::Subst: out += "subst " + std::string(t->name->name) + "->" + std::string(t->to->name); break;
    case NodeKind::Primapp: out += std::string(t->name->name) + " " + repr(t->params); break;
  }
  if (!n->subs) return;
  out += "[";
  for (bool first = true; const Node* s : each(n->subs)) {
    if (!first) out += " ";
    first = false;
    shape(out, s);
  }
  out += "]";
}

inline std::string shape(const Node* n) {
  std::string out;
  shape(out, n);
  return out;
}

struct Fatal {
  std::string report;  // as the console shows it, before the object is printed once more
  int status = 0;
  bool thrown = false;
};

inline Fatal fatal_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalError& e) {
    return {fatal_report(e), e.object.status, true};
  }
  return {};
}

// error1's report as the console shows it.
inline std::string report1(const std::string& message, const std::string& object) {
  return "\n" + message + " \n***\nRuntime Error, halting: " + object + "\n";
}

}  // namespace ombrel::test
