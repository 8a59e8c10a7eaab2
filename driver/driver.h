// One whole compilation: start-up, command line, reading, the passes, the C file and the C compiler.
#pragma once
#include <string>

#include "core/console.h"
#include "driver/c_file.h"
#include "driver/dumps.h"
#include "state/globals.h"
#include "driver/pipeline.h"

namespace ombrel {

// What the driver calls of the other subsystems: the passes, the listings of the verbose dumps and the
// writers of C text. Tests put stand-ins in their place.
struct Stages {
  Passes passes = pipeline_passes();
  DumpPrinters printers = dump_printers();
  CWriters writers = c_writers();
};

// The main program, after start-up: from the usage check to the C compiler.
void main_program(Console& console, Globals& globals, const Stages& stages = Stages{});

// A run against a fresh Session and Globals, ended as the runtime ends a program: the result line on
// the console, the tick line on standard error (or into *tick_line), and the exit status (14 after a
// normal run).
int run_compiler(Console& console, int argc, const char* const* argv, std::string* tick_line = nullptr,
                 const Stages& stages = Stages{});

// What main() does: run_compiler on a large stack with the process's standard output.
int compiler_main(int argc, const char* const* argv);

}  // namespace ombrel
