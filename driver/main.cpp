/*
 * Passes the process's arguments on and returns the resulting exit status.
 */
#include "driver/driver.h"

int main(int argc, char** argv) { return ombrel::compiler_main(argc, argv); }
