;; A million self tail calls run in constant stack.
(define (count n acc)
  (if (%%cexp (int int -> bool) "%0 == %1" n 0)
      acc
      (count (%%cexp (int -> int) "%0 - 1" n) (%%cexp (int -> int) "%0 + 2" acc))))
(count 1000000 0)
