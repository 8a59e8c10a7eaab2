;; The macro prelude: its forms stand in front of every program's own.
;; Only a placeholder until the form transformer brings the real macros.

(define selfmac-loaded #t)
