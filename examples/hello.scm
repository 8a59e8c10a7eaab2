;; Hello: the library's printing, from the project root.
(include "lib/core.scm")
(define (main)
  (print-string "hello")
  (newline))
(main)
