;; Assignments whose value is not used, each the body of a let whose names stay in registers: a global
;; and the formal in the function's environment tuple.
(define g 0)
(define (^two a b)
  (%%cexp ('a 'a -> undefined)
          "(dump_object (%0, 0), fputc (' ', stdout), dump_object (%1, 0), fputc ('\\n', stdout), (object *) ZOLT_UNDEFINED)"
          a b))
(define (^f y)
  (let ((x (%%cexp (int -> int) "%0+1" y))) (set! g (%%cexp (int -> int) "%0*10" x)))
  (let ((x (%%cexp (int -> int) "%0+2" y))) (set! y (%%cexp (int -> int) "%0*10" x)))
  (^two y g))
(^f 5)
(^f 6)
