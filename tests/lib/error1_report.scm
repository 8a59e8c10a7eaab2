;; error1: a newline, the message bytes and a blank before the report; the status is the word of 21.
(include "lib/core.scm")
(print-string "before")
(error1 "message \"as is\"" 21)
(print-string "never")
