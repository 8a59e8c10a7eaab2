# Sourced by the test runners: lay_run_dir ROOT DIR lays DIR out like the project root, the compiler's
# working directory (the runtime template and its headers, the prelude, the library), by links into ROOT.
lay_run_dir() {
  for f in header.c zolt.h gc.c rdtsc.h; do ln -s "$1/runtime/$f" "$2/$f"; done
  mkdir "$2/self"
  ln -s "$1/self/selfmac.scm" "$2/self/selfmac.scm"
  ln -s "$1/lib" "$2/lib"
}
