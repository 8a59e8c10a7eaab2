;; A pattern variable denotes the value at its own position, however it is spelt beside the subjects.
(define (two a b) (%%cexp (int int -> int) "%0*10+%1" a b))
(define (three a b c) (%%cexp (int int int -> int) "%0*100+%1*10+%2" a b c))
;; A variable of the second column spelt like the first subject.
(define (later a b) (match a b with x a -> (two x a)))
;; Each variable spelt like the other column's subject.
(define (swapped a b) (match a b with b a -> (two b a)))
;; Three columns, each variable spelt like the next column's subject.
(define (rotated a b c) (match a b c with c a b -> (three c a b)))
;; Subjects of different types: the capture would give x the boolean.
(define (typed a b) (match a b with x a -> (if a x 0)))
;; A cons field of a later column spelt like an earlier subject.
(define (field-later a l) (match a l with x (a . _) -> (two x a) x () -> x))
;; A cons field of an earlier column spelt like a later subject.
(define (field-earlier l a) (match l a with (a . _) x -> (two a x) () x -> x))
;; A variable of a later column two records deep.
(define (field-deep a r) (match a r with x {y={z=a}} -> (two x a)))
;; A computed subject whose column's variable is spelt like an earlier subject.
(define (computed a b) (match a (two 0 b) with x a -> (two x a)))
;; A record field of a later column spelt like an earlier subject, whose variable is spelt like the
;; record subject; and the same names the other way round.
(define (record-later b a) (match b a with a {x=b} -> (two a b)))
(define (record-earlier a b) (match a b with {x=b} a -> (two b a)))
;; A literal column, then a variable spelt like its subject; and the same beside a capturing rule.
(define (literal a b) (match a b with 1 a -> (two 9 a) x y -> (two x y)))
(define (literal-beside a b) (match a b with 1 a -> (two 9 a) x a -> (two x a)))
;; Variables spelt like their own column's subjects.
(define (own a b) (match a b with a b -> (two a b)))
;; An inner match's variable spelt like an outer subject; an inner match that would capture.
(define (inner a b) (match a b with x y -> (match y with a -> (two x a))))
(define (inner-swapped a b) (match a b with x y -> (match x y with y x -> (two x y))))
(list (later 1 2) (swapped 1 2) (rotated 1 2 3) (typed 7 #t)
      (field-later 1 (list 2)) (field-earlier (list 1) 2) (field-deep 1 {y={z=2}}) (computed 1 2)
      (record-later 1 {x=2}) (record-earlier {x=1} 2)
      (literal 1 2) (literal 3 4) (literal-beside 1 2) (literal-beside 3 4)
      (own 1 2) (inner 1 2) (inner-swapped 1 2))
