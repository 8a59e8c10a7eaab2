;; Polymorphic variants with and without fields.
(define (f v)
  (vcase v
    ((:red) 1)
    ((:green x) x)
    ((:blue a b) (%%cexp (int int -> int) "%0-%1" a b))))
(list (f (:red)) (f (:green 10)) (f (:blue 100 1)))
