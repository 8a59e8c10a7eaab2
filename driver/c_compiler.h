// The end of a run: closing the C file and running the C compiler on it through the shell.
#pragma once
#include <string>
#include <string_view>

#include "core/console.h"
#include "state/context.h"
#include "state/output_file.h"

namespace ombrel {

// The base name as one shell word: unchanged when made only of letters, digits and "/._-", otherwise
// in single quotes.
std::string shell_word(std::string_view base);

// CC, a blank, CFLAGS, a blank, "-O" or nothing, a blank, the "-f" text, a blank, the base name,
// ".c -o ", the base name. Blanks are never collapsed. A base name starting with "-" is written as
// "./" and the name, in both places, so that it cannot be taken for an option.
std::string c_compiler_command(std::string_view cc, std::string_view cflags, const Options& options,
                               std::string_view base);

// The exit code of a finished shell command from system()'s status: its own code, 128 plus the signal
// when it was killed, -1 when no shell could be started.
int command_exit_code(int status);

// "done.", closes the file; unless "-c", reads CC then CFLAGS, prints "compiling..." and
// "system: <command>" and runs it. A command that fails ends the run with its exit code.
void finish_run(Console& console, const Options& options, OutputFile& out, std::string_view base);

}  // namespace ombrel
