;; Operations that apply a function along one or two lists. The element comes first in every
;; two-argument call; each call completes before the next one starts.

(define (map f l)
  (match l with
    () -> (list)
    (x . r) -> (let ((y (f x))) (list:cons y (map f r)))))

(define (map2 f l1 l2)
  (match l1 l2 with
    () () -> (list)
    (x . r1) (y . r2) -> (let ((z (f x y))) (list:cons z (map2 f r1 r2)))
    a b -> (error1 "map2: unequal-length lists" {first=a second=b})))

(define (filter p l)
  (match l with
    () -> (list)
    (x . r) -> (if (p x) (list:cons x (filter p r)) (filter p r))))

(define (for-each f l)
  (match l with
    () -> #u
    (x . r) -> (begin (f x) (for-each f r))))

(define (for-each2 f l1 l2)
  (match l1 l2 with
    () () -> #u
    (x . r1) (y . r2) -> (begin (f x y) (for-each2 f r1 r2))
    _ _ -> (error "for-each2: unequal-length lists")))

(define (fold f acc l)
  (match l with
    () -> acc
    (x . r) -> (fold f (f x acc) r)))

(define (foldr f init l)
  (match l with
    () -> init
    (x . r) -> (let ((rest (foldr f init r))) (f x rest))))

(define (some? p l)
  (match l with
    () -> #f
    (x . r) -> (if (p x) #t (some? p r))))

(define (every? p l)
  (match l with
    () -> #t
    (x . r) -> (if (p x) (every? p r) #f)))

(define (every2? p l1 l2)
  (match l1 l2 with
    () () -> #t
    (x . r1) (y . r2) -> (if (p x y) (every2? p r1 r2) #f)
    _ _ -> (error "every2?: unequal-length lists")))

;; Runs are gathered reversed and put back in order when closed; each element is compared with
;; the first element of its run.
(define (pack l p)
  (define (walk rest run first)
    (match rest with
      () -> (list (reverse-onto run (list)))
      (e . r) -> (if (p e first)
                     (walk r (list:cons e run) first)
                     (let ((closed (reverse-onto run (list))))
                       (list:cons closed (walk r (list e) e))))))
  (match l with
    () -> (list)
    (x . r) -> (walk r (list x) x)))
