;; fib 35, doubly recursive.
(defmacro + (_ a b) -> (%%cexp (int int -> int) "%0 + %1" a b))
(defmacro - (_ a b) -> (%%cexp (int int -> int) "%0 - %1" a b))
(defmacro < (_ a b) -> (%%cexp (int int -> bool) "%0 < %1" a b))
(define (fib n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
(fib 35)
