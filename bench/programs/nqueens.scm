;; The solutions of 12 queens, counted; the queens placed so far are a list.
(defmacro + (_ a b) -> (%%cexp (int int -> int) "%0 + %1" a b))
(defmacro - (_ a b) -> (%%cexp (int int -> int) "%0 - %1" a b))
(defmacro = (_ a b) -> (%%cexp (int int -> bool) "%0 == %1" a b))
(define (safe? r d placed)
  (match placed with
    (list:nil) -> #t
    (list:cons q rest) -> (if (or (= q r) (= q (+ r d)) (= q (- r d))) #f (safe? r (+ d 1) rest))))
(define (place n col placed)
  (if (= col n) 1 (try-rows n col 0 placed 0)))
(define (try-rows n col r placed acc)
  (if (= r n)
      acc
      (try-rows n col (+ r 1) placed
                (if (safe? r 1 placed) (+ acc (place n (+ col 1) (list:cons r placed))) acc))))
(place 12 0 (list:nil))
