;; 10^5 non-tail calls: the sum 1 + ... + 100000 unwinds through every frame.
(define (sum n)
  (if (%%cexp (int int -> bool) "%0 == %1" n 0)
      0
      (%%cexp (int int -> int) "%0 + %1" n (sum (%%cexp (int -> int) "%0 - 1" n)))))
(sum 100000)
