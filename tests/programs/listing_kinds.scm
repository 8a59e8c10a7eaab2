;; The listing of case switches, fallback regions, failure jumps, moves, vectors and constructors.
(datatype shape (:dot int) (:none))
(define (area s)
  (vcase shape s
    ((:dot x) x)
    ((:none) 0)))
(define (second l)
  (match l with
    (list:cons _ (list:cons x _)) -> x
    _ -> 0))
(define (f v)
  (vcase v
    ((:red) 1)
    ((:green x) x)))
(let ((v (%make-vector #f 2 (area (shape:dot 3)))))
  (%array-set #f v 0 (second (list 1 2)))
  (%%cexp (int int -> int) "%0+%1" (f (:red)) (f (:green v[1]))))
