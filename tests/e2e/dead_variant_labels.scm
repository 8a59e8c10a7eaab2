;; Cases over polymorphic variants where the optimiser removed every construction of a label the
;; case names: no value carries that label, and the rest of the case runs as written. A line per result.
(define (line x)
  (%%cexp ('a -> undefined) "(dump_object (%0, 0), fputc ('\\n', stdout), (object *) ZOLT_UNDEFINED)" x))
(define (add a b) (%%cexp (int int -> int) "%0+%1" a b))
(define (mul a b) (%%cexp (int int -> int) "%0*%1" a b))
(define (same? a b) (%%cexp (int int -> bool) "%0 == %1" a b))

;; dead first alternative, with fields
(define (mk1 e) (if e (:a1 5) (:b1 6)))
(define (f1 x) (vcase x ((:a1 n) (add n 100)) ((:b1 n) (add n 200)) ((:c1) 300)))
(line (f1 (mk1 #f)))
(line (f1 (:c1)))

;; dead middle alternative, without fields
(define (mk2 e) (if e (:b2) (:c2 7)))
(define (f2 x) (vcase x ((:a2 n) n) ((:b2) 20) ((:c2 n) (mul n 3))))
(line (f2 (mk2 #f)))
(line (f2 (:a2 4)))

;; dead last alternative, with fields and without
(define (mk3 e) (if e (:c3 1) (:a3)))
(define (f3 x) (vcase x ((:a3) 30) ((:b3 n) (mul n 2)) ((:c3 n) n)))
(line (f3 (mk3 #f)))
(line (f3 (:b3 16)))
(define (mk4 e) (if e (:b4) (:a4 8)))
(define (f4 x) (vcase x ((:a4 n) (mul -1 n)) ((:b4) 40)))
(line (f4 (mk4 #f)))

;; two dead labels in one case, inside a loop
(define (mk5 e d) (if e (:x5 1) (if d (:y5) (:z5 3))))
(define (sum-to i k acc)
  (if (same? i k)
      acc
      (let ((v (mk5 #f #f)))
        (sum-to (add i 1) k (add acc (vcase v ((:x5 n) (mul n 1000)) ((:y5) 500) ((:z5 n) (mul n i))))))))
(line (sum-to 0 5 0))

;; a match over variants
(define (check e) (if e (:ok 1) (:err 0)))
(define (g e) (match (check e) with (:ok n) -> (add n 10) (:err m) -> (add m 20)))
(line (g #f))

;; a label built only in a branch that folds away
(define (size v) (vcase v ((:big n) (mul n 100)) ((:small n) n)))
(line (size (if #f (:big 9) (:small 3))))
