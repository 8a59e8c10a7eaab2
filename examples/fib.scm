;; Fibonacci: only the prelude and C expressions. Prints 6765; the exit status is its word, 219.
(define (fib n)
  (if (%%cexp (int int -> bool) "%0 < %1" n 2)
      n
      (%%cexp (int int -> int) "%0 + %1" (fib (%%cexp (int -> int) "%0 - 1" n)) (fib (%%cexp (int -> int) "%0 - 2" n)))))
(fib 20)
