;; A datatype through vcase, match and pattern-clause definitions.
(datatype shape (:dot int) (:box int int) (:none))
(define (area s)
  (vcase shape s
    ((:dot x) x)
    ((:box w h) (%%cexp (int int -> int) "%0*%1" w h))
    ((:none) 0)))
(define (len l)
  (match l with
    (list:nil) -> 0
    (list:cons _ tl) -> (%%cexp (int -> int) "%0+1" (len tl))))
(define second
  (list:cons _ (list:cons x _)) -> x
  _ -> 0)
(list (area (shape:dot 1)) (area (shape:box 3 4)) (area (shape:none)) (len (list 1 2 3 4)) (second (list 5 6 7)) (second (list 5)))
