/*
 * Closes the finished C file, builds one shell command and runs it. finish_run looks up the
 * compiler and its flags, c_compiler_command joins them with the base name as quoted by
 * shell_word, and command_exit_code turns the shell's status into a number, where anything but 0
 * ends the run. The file is closed before the command starts, because the C compiler reads it by
 * name.
 */
#include "driver/c_compiler.h"

#include <sys/wait.h>

#include <cstdlib>

#include "core/fatal.h"
#include "state/globals.h"

namespace ombrel {

namespace {

bool shell_safe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

std::string shell_word(std::string_view base) {
  bool safe = true;
  for (char c : base) safe = safe && shell_safe(c);
  if (safe) return std::string(base);
  std::string quoted = "'";
  for (char c : base) {
    // A single quote cannot stand inside single quotes, so it closes the quoted part, adds an
    // escaped quote and opens a new part: a'b becomes 'a'\''b'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string c_compiler_command(std::string_view cc, std::string_view cflags, const Options& options,
                               std::string_view base) {
  // A base name starting with "-" would reach the C compiler as an option: "./" makes it a path.
  const bool dash = !base.empty() && base.front() == '-';
  // The "./" adds plain characters, so -x becomes ./-x and still needs no quotes.
  const std::string word = shell_word(dash ? "./" + std::string(base) : std::string(base));
  std::string command;
  command.append(cc).append(" ").append(cflags).append(" ");
  command.append(options.optimise ? "-O" : "").append(" ");
  command.append(options.extra_c_flags).append(" ");
  command.append(word).append(".c -o ").append(word);
  return command;
}

int command_exit_code(int status) {
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // This follows the shell's own convention: a command killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void finish_run(Console& console, const Options& options, OutputFile& out, std::string_view base) {
  console << "done.\n";
  out.close_file();
  if (options.no_compile) return;
  console << "compiling...\n";
  const std::string_view cc = getenv_or("CC", default_c_compiler);
  const std::string_view cflags = getenv_or("CFLAGS", default_c_flags);
  const std::string command = c_compiler_command(cc, cflags, options, base);
  console << "system: " + command + "\n";
  // The command writes to the same standard output: what the console holds goes first.
  console.flush();
  const int code = command_exit_code(std::system(command.c_str()));
  if (code != 0) error1("C compiler failed with exit status", static_cast<std::int64_t>(code));
}

}  // namespace ombrel
