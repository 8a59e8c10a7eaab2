// A throw-away directory laid out like the project root (the runtime template links and, unless asked
// otherwise, the macro prelude), for runs of the compiler in-process or as a process.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ombrel::testing {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RunDir {
 public:
  struct Layout {
    bool template_links = true;
    bool prelude = true;
  };

  RunDir() : RunDir(Layout{}) {}
  explicit RunDir(Layout layout) {
    std::string pattern = (fs::temp_directory_path() / "ombrel-driver-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    const fs::path root = OMBREL_SOURCE_ROOT;
    if (layout.template_links)
      for (const char* f : {"header.c", "zolt.h", "gc.c", "rdtsc.h"}) fs::create_symlink(root / "runtime" / f, path_ / f);
    if (layout.prelude) {
      fs::create_directory(path_ / "self");
      fs::create_symlink(root / "self" / "selfmac.scm", path_ / "self" / "selfmac.scm");
    }
  }
  ~RunDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

  void write(const std::string& name, const std::string& text) const {
    fs::path p = path_ / name;
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    if (fs::is_symlink(p)) fs::remove(p);
    std::ofstream out(p, std::ios::binary);
    out << text;
  }
  std::string read(const std::string& name) const { return read_text(path_ / name); }

 private:
  fs::path path_;
};

// Changes the working directory for the life of the object.
class InDir {
 public:
  explicit InDir(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~InDir() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// Sets (or, with nullopt, unsets) environment variables for the life of the object.
class EnvVars {
 public:
  using Var = std::pair<std::string, std::optional<std::string>>;
  explicit EnvVars(std::initializer_list<Var> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  ~EnvVars() {
    for (const auto& [name, value] : saved_) set(name, value);
  }

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

struct ProcessResult {
  std::string out, err;
  int status = -1;  // the exit status, or -1 when the process did not exit normally
};

// A resource limit (setrlimit's resource and the value for both the soft and hard limit).
struct ResourceLimit {
  int resource;
  rlim_t value;
};

// Runs exe with args (argv[0] is exe) in dir, standard output and error into files, under the limits.
inline ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args, const fs::path& dir,
                                 const std::vector<ResourceLimit>& limits = {}) {
  const fs::path out = dir / ".stdout", err = dir / ".stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    for (const ResourceLimit& l : limits) {
      const rlimit r{l.value, l.value};
      if (setrlimit(l.resource, &r) != 0) _exit(126);
    }
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(o, 1);
    dup2(e, 2);
    dup2(in, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ProcessResult r;
  r.out = read_text(out);
  r.err = read_text(err);
  fs::remove(out);
  fs::remove(err);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return r;
}

// Sends file descriptor 1 into a file while alive: for what a shell command writes beside the console.
class StdoutToFile {
 public:
  explicit StdoutToFile(fs::path path) : path_(std::move(path)) {
    fflush(stdout);
    saved_ = dup(1);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
  }
  std::string finish() {
    if (saved_ >= 0) {
      fflush(stdout);
      dup2(saved_, 1);
      close(saved_);
      saved_ = -1;
    }
    return read_text(path_);
  }
  ~StdoutToFile() { finish(); }

 private:
  fs::path path_;
  int saved_ = -1;
};

}  // namespace ombrel::testing
