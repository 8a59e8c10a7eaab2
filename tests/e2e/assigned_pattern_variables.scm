;; A pattern variable that names the matched variable is a variable of its own: assigning either one
;; leaves the other as it was.
(define (set-variable x) (match x with a -> (begin (set! a 5) x)))
(define (set-subject x) (match x with a -> (begin (set! x 5) a)))
(define (set-field l)
  (match l with
    (list:cons h _) -> (begin (set! h 6) h)
    (list:nil) -> 0))
(list (set-variable 1) (set-subject 2) (set-field (list 3)))
