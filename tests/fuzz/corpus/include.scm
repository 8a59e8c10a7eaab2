(include "define.scm")
