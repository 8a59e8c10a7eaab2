;; Overlapping rules: fallback regions, a failure jump out of a rib.
(define (g l)
  (match l with
    (list:cons a (list:cons 2 _)) -> (let ((f (lambda () a))) (f))
    (list:cons a (list:cons b (list:nil))) -> (%%cexp (int int -> int) "%0*%1" a b)
    (list:cons a _) -> a
    _ -> 0))
(list (g (list 1 2 3)) (g (list 3 3)) (g (list 4 5 6)) (g (list:nil)))
