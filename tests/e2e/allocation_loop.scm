;; Ten million allocations in a loop, then a recursion that conses as it unwinds.
(define (churn n)
  (if (%%cexp (int int -> bool) "%0 == %1" n 0)
      0
      (let ((c (list:cons n (list:nil))))
        (churn (%%cexp (int -> int) "%0 - 1" n)))))
(define (build n)
  (if (%%cexp (int int -> bool) "%0 == %1" n 0)
      (list:nil)
      (list:cons n (build (%%cexp (int -> int) "%0 - 1" n)))))
(define (len l acc)
  (match l with
    (list:nil) -> acc
    (list:cons _ tl) -> (len tl (%%cexp (int -> int) "%0+1" acc))))
(churn 10000000)
(len (build 100000) 0)
