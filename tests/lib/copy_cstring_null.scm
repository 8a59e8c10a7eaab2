;; copy-cstring of a null pointer, what getenv gives for an unset name: a report on standard error and an
;; abort, as for a bounds failure, and what was printed before it is still written.
(include "lib/core.scm")
(print (copy-cstring (%%cexp (-> cstring) "(\"set\")")))
(newline)
(copy-cstring (%%cexp (-> cstring) "((char *) NULL)"))
(print-string "not reached")
