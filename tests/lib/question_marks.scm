; cflags: -I. -std=c11
;; Under a standard C mode "??" followed by a character can be a trigraph: strings and symbol names keep
;; their bytes, and a symbol whose name ends in "??/" keeps its comment line from splicing the next one.
(include "lib/core.scm")
(define (show s) (print-string s) (newline))
(for-each show (list "a??/b" "c??=d" "e??(f" "g???h" "?" "??" "i?j?" "??/"))
(for-each (lambda (s) (show (symbol->string s))) (list 'a??/b 'c??=d 'g???h '? 'ends??/))
(print (list 'a??/b 'ends??/))
(newline)
(print (list (eq? 'ends??/ (string->symbol "ends??/")) (eq? 'c??=d (string->symbol "c??=d"))))
(newline)
