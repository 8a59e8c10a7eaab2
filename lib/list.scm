;; Pairs and the first-order list operations. Loops are self tail calls.

(define (pair->first p) p.first)
(define (pair->second p) p.second)

(define car
  (x . _) -> x
  () -> (error "car"))

(define cdr
  (_ . r) -> r
  () -> (error "cdr"))

(define (reverse-onto l acc)
  (match l with
    () -> acc
    (x . r) -> (reverse-onto r (list:cons x acc))))

(define (length l)
  (define (loop l n)
    (match l with
      () -> n
      (_ . r) -> (loop r (+ n 1))))
  (loop l 0))

(define last
  () -> (error "last")
  (x) -> x
  (_ . r) -> (last r))

(define (member? x l p)
  (match l with
    () -> #f
    (e . r) -> (if (p e x) #t (member? x r p))))

(define (member-eq? x l)
  (match l with
    () -> #f
    (e . r) -> (if (eq? e x) #t (member-eq? x r))))

(define (remove-eq x l)
  (match l with
    () -> (list)
    (e . r) -> (if (eq? e x) r (list:cons e (remove-eq x r)))))

(define (nth l n)
  (match l with
    () -> (error "list index out of range")
    (e . r) -> (if (= n 0) e (nth r (- n 1)))))

(define (index-eq x l)
  (define (loop l i)
    (match l with
      () -> (error "list index out of range")
      (e . r) -> (if (eq? e x) i (loop r (+ i 1)))))
  (loop l 0))

;; A negative start counts as 0; the head is taken before the tail, so a short list fails with "car".
(define (slice l start end)
  (define (skip rest i)
    (if (< i start) (skip (cdr rest) (+ i 1)) (take rest i (list))))
  (define (take rest i acc)
    (if (< i end)
        (let ((x (car rest)))
          (take (cdr rest) (+ i 1) (list:cons x acc)))
        (reverse-onto acc (list))))
  (if (< (- end start) 0) (list) (skip l 0)))

(define (range n)
  (define (loop i acc)
    (if (>= i 0) (loop (- i 1) (list:cons i acc)) acc))
  (loop (- n 1) (list)))

(define (n-of n x)
  (define (loop c acc)
    (if (> c 0) (loop (- c 1) (list:cons x acc)) acc))
  (loop n (list)))
