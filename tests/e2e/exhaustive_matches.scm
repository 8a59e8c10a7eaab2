;; Matches whose rules take every value, though a later arm holds cases with a failure else for values
;; that an earlier arm has taken.
(define (shorter? x y)
  (match x y with
    _ () -> #f
    () (_ . _) -> #t
    (_ . xr) (_ . yr) -> (shorter? xr yr)))

;; A leftist heap: node rank value left right.
(datatype heap (:empty) (:node int int heap heap))
(define (rank h) (match h with (heap:empty) -> 0 (heap:node r _ _ _) -> r))
(define (make-node x a b)
  (if (%%cexp (int int -> bool) "%0 >= %1" (rank a) (rank b))
      (heap:node (%%cexp (int -> int) "%0+1" (rank b)) x a b)
      (heap:node (%%cexp (int -> int) "%0+1" (rank a)) x b a)))
(define (merge h1 h2)
  (match h1 h2 with
    (heap:empty) _ -> h2
    _ (heap:empty) -> h1
    (heap:node _ x l1 r1) (heap:node _ y l2 r2) ->
      (if (%%cexp (int int -> bool) "%0 <= %1" x y)
          (make-node x l1 (merge r1 h2))
          (make-node y l2 (merge h1 r2)))))
(define (insert x h) (merge (heap:node 1 x (heap:empty) (heap:empty)) h))
(define (drain h)
  (match h with
    (heap:empty) -> (list)
    (heap:node _ x l r) -> (list:cons x (drain (merge l r)))))

(define (pick b c) (match b c with #t _ -> 1 _ #t -> 2 #f #f -> 3))

(define (fields r y) (match r y with {a=_} () -> 1 {a=()} (_ . _) -> 2 {a=(_ . _)} (_ . _) -> 3))

(define (fallback x y) (match x y with _ () -> 1 0 (_ . _) -> 2 _ (_ . _) -> 3))

;; A clause definition: the pairs that two lists have in common length.
(define pairs
  _ () -> 0
  () (_ . _) -> 0
  (_ . x) (_ . y) -> (%%cexp (int -> int) "%0+1" (pairs x y)))

;; An exhaustive match inside a rule body of another, and the program's own complete vcase there.
(define (nested x y)
  (match x y with
    _ () -> 0
    () (_ . _) -> 1
    (h . _) (_ . _) ->
      (match h (vcase list x ((:nil) x) ((:cons _ t) t)) with
        _ () -> 2
        () (_ . _) -> 3
        (_ . _) (_ . _) -> 4)))

(define (bit b) (if b 1 0))

(list (list (bit (shorter? (list 1) (list 1 2))) (bit (shorter? (list 1 2) (list 1))) (bit (shorter? (list) (list))))
      (drain (insert 3 (insert 1 (insert 4 (insert 1 (insert 5 (heap:empty)))))))
      (list (pick #t #f) (pick #f #t) (pick #f #f) (pick #t #t))
      (list (fields {a=(list)} (list)) (fields {a=(list)} (list 1)) (fields {a=(list 1)} (list 1)))
      (list (fallback 5 (list)) (fallback 0 (list 1)) (fallback 7 (list 1)))
      (list (pairs (list 1 2 3) (list 4 5)) (pairs (list) (list 1)))
      (list (nested (list (list 1)) (list)) (nested (list) (list 1)) (nested (list (list)) (list 1))
            (nested (list (list 1)) (list 1)) (nested (list (list 1) (list 2)) (list 1)) (nested (list (list) (list 2)) (list 1))))
