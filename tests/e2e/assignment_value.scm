;; An assignment is worth the value it stores, also as the body of a let whose names stay in registers:
;; a global, the formal in the function's environment tuple, and the let's own register.
(define g 0)
(define (^three a b c)
  (%%cexp ('a 'a 'a -> undefined)
          "(dump_object (%0, 0), fputc (' ', stdout), dump_object (%1, 0), fputc (' ', stdout), dump_object (%2, 0), fputc ('\\n', stdout), (object *) ZOLT_UNDEFINED)"
          a b c))
(define (^f y)
  (^three (let ((x (%%cexp (int -> int) "%0+1" y))) (set! g (%%cexp (int -> int) "%0*10" x)))
          (let ((x (%%cexp (int -> int) "%0+2" y))) (set! y (%%cexp (int -> int) "%0*10" x)))
          (let ((x (%%cexp (int -> int) "%0+3" y))) (set! x (%%cexp (int -> int) "%0*10" x)))))
(^f 5)
(^f 6)
g
