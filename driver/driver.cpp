/*
 * Runs one compilation from the command line to the C compiler. run_compiler sets up the state of
 * the run and hands control to main_program, which reads the options, runs the passes, then writes
 * and compiles the C file. The Context made there carries the options and the tables from each
 * stage to the next.
 */
#include "driver/driver.h"

#include "backend/backend_globals.h"
#include "core/entry.h"
#include "core/run.h"
#include "driver/c_compiler.h"
#include "driver/command_line.h"
#include "state/context.h"
#include "state/output_file.h"
#include "driver/source.h"
#include "types/type.h"

namespace ombrel {

void main_program(Console& console, Globals& globals, const Stages& stages) {
  const CommandLine& command_line = globals.command_line;
  usage_check(command_line.count);

  Context context;
  scan_options(command_line.args, context.options);
  const SpecialFormTable special_forms = make_special_form_table();

  // usage_check has ended the run when no word follows the program name, so index 1 exists.
  const std::string_view source_path = command_line.args[1];
  const std::string_view base = find_base(source_path);
  const std::string_view c_file = c_file_name(base);
  const Sexp* program = read_program(console, context, source_path);

  const Insn* root = run_pipeline(console, context, special_forms, program, stages.passes);

  // Created only now, so a run that failed in a pass leaves an older C file untouched.
  OutputFile out(c_file);
  if (context.options.verbose) print_verbose_dumps(console, context, root, stages.printers);
  print_c_output_line(console, c_file);
  write_c_file(out, context, root, stages.writers);
  finish_run(console, context.options, out, base);
}

int run_compiler(Console& console, int argc, const char* const* argv, std::string* tick_line,
                 const Stages& stages) {
  Session session;
  return run_to_end(
      console,
      [&](Console& c) {
        // Globals comes first because TypeGlobals is built on its type variable counter. Locals
        // are destroyed in reverse order, so the counter also outlives its user.
        Globals globals(argc, argv);
        TypeGlobals types(globals.tvar_counter);
        BackendGlobals backend;
        main_program(c, globals, stages);
      },
      tick_line);
}

int compiler_main(int argc, const char* const* argv) {
  return on_big_stack([&] {
    Console console;
    return run_compiler(console, argc, argv);
  });
}

}  // namespace ombrel
