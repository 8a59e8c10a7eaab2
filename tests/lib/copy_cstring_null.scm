;; copy-cstring of a null pointer, what getenv gives for an unset name: an error report, and what was
;; printed before it is still written.
(include "lib/core.scm")
(print (copy-cstring (%%cexp (-> cstring) "(\"set\")")))
(newline)
(copy-cstring (%%cexp (-> cstring) "((char *) NULL)"))
(print-string "not reached")
