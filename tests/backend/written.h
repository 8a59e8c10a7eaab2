// Runs a writer of the C file into a throw-away file at a given level and answers what the file holds
// and what the console shows, so that a failure's report and the lines written before it are both seen.
#pragma once
#include <functional>
#include <string>

#include "state/output_file.h"
#include "tests/driver/run_dir.h"
#include "tests/support/outcome.h"

namespace ombrel::testing {

struct Written {
  std::string file;
  std::string out;  // the console transcript: empty, or a fatal report
  std::int64_t level = 0;  // the writer's level afterwards
};

inline Written written(const std::function<void(OutputFile&)>& body, std::int64_t level = 1) {
  RunDir dir({.template_links = false, .prelude = false});
  const std::string path = (dir / "out.c").string();
  Written w;
  {
    OutputFile file(path);
    while (file.level() > level) file.dedent();
    while (file.level() < level) file.indent();
    w.out = outcome_of([&](Console&) { body(file); }).out;
    w.level = file.level();
  }
  w.file = dir.read("out.c");
  return w;
}

}  // namespace ombrel::testing
