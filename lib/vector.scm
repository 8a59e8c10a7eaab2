;; Vectors: length, making, from lists, and the merge sort over lists.

;; Both empty forms answer 0: the immediate empty vector and a heap vector of no slots.
(define (vector-length v)
  (%%cexp ((vector 'a) -> int) "(is_immediate (%0) ? 0 : (zolt_int) ((header) %0[0] >> 8))" v))

(define (make-vector n x)
  (%ensure-heap #f (+ n 1))
  (%make-vector #f n x))

;; The vector is filled with the first element as it is made, so no slot is ever unset.
(define (list->vector l)
  (define (fill v l i)
    (match l with
      () -> v
      (x . r) -> (begin (set! v[i] x) (fill v r (+ i 1)))))
  (match l with
    () -> #()
    (x . _) -> (let ((n (length l)))
                 (%ensure-heap #f (+ n 1))
                 (fill (%%cexp (int 'a -> (vector 'a))
                               "({ zolt_int n_ = %0; object * v_ = alloc_no_clear (TC_VECTOR, n_); zolt_int j_; for (j_ = 0; j_ < n_; j_++) v_[j_ + 1] = %1; v_; })"
                               n x)
                       l 0))))

;; halve takes the even positions then the odd ones; on a tie the merge takes b's head, so the sort
;; is not stable.
(define (sort cmp l)
  (define (halve l)
    (match l with
      () -> {first=(list) second=(list)}
      (_) -> {first=l second=(list)}
      (x . t) -> (let ((p (halve t))) {first=(list:cons x p.second) second=p.first})))
  (define (merge a b)
    (match a with
      () -> b
      (x . ra) -> (match b with
                    () -> a
                    (y . rb) -> (if (cmp x y) (list:cons x (merge ra b)) (list:cons y (merge a rb))))))
  (define (msort l)
    (match l with
      () -> l
      (_) -> l
      _ -> (let ((p (halve l)))
             (let ((sa (msort p.first)))
               (let ((sb (msort p.second)))
                 (merge sa sb))))))
  (msort l))
