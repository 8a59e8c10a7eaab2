;; Closures made in a loop each keep their own variable.
(define (make n acc)
  (if (%%cexp (int int -> bool) "%0 == %1" n 0)
      acc
      (make (%%cexp (int -> int) "%0 - 1" n) (list:cons (lambda () n) acc))))
(define (apply-all fs)
  (match fs with
    (list:nil) -> (list:nil)
    (list:cons f tl) -> (list:cons (f) (apply-all tl))))
(apply-all (make 5 (list:nil)))
