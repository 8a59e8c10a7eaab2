;; Integers, identity, continuations and the two fatal-error operations.
;; Arithmetic goes through unsigned words so that overflow wraps instead of being undefined in C.

(define (= a b) (%%cexp (int int -> bool) "(%0 == %1)" a b))
(define (< a b) (%%cexp (int int -> bool) "(%0 < %1)" a b))
(define (> a b) (%%cexp (int int -> bool) "(%0 > %1)" a b))
(define (<= a b) (%%cexp (int int -> bool) "(%0 <= %1)" a b))
(define (>= a b) (%%cexp (int int -> bool) "(%0 >= %1)" a b))
(define (+ a b) (%%cexp (int int -> int) "((zolt_int) ((uintptr_t) %0 + (uintptr_t) %1))" a b))
(define (- a b) (%%cexp (int int -> int) "((zolt_int) ((uintptr_t) %0 - (uintptr_t) %1))" a b))
(define (* a b) (%%cexp (int int -> int) "((zolt_int) ((uintptr_t) %0 * (uintptr_t) %1))" a b))

;; C's truncating division; the quotient of the most negative integer by -1 still fits the C word.
(define (/ a b)
  (if (= b 0)
      (error1 "division by zero" a)
      (%%cexp (int int -> int) "(%0 / %1)" a b)))

(define (mod a b)
  (if (= b 0)
      (error1 "division by zero" a)
      (%%cexp (int int -> int) "(%0 %% %1)" a b)))

(define (id x) x)

;; The escape procedure makes the captured frame chain current again; its own return then resumes
;; the caller of ^call/cc. Frames are never changed, so it may be called after ^call/cc returned.
(define (^call/cc f)
  (let ((saved (%%cexp (-> (continuation 'a)) "(k)")))
    (f (lambda (v) (%%cexp ((continuation 'a) 'a -> 'a) "(k = %0, %1)" saved v)))))

(define (error x)
  (%%cexp ('a -> undefined)
          "(fwrite (\"\\n***\\nRuntime Error, halting: \", 1, 29, stdout), dump_object (%0, 0), fputc ('\\n', stdout), (object *) ZOLT_UNDEFINED)"
          x)
  (%exit #f x))

(define (error1 message x)
  (%%cexp ((raw string) -> undefined)
          "(fputc ('\\n', stdout), fwrite (%0->data, 1, %0->len, stdout), fputc (' ', stdout), (object *) ZOLT_UNDEFINED)"
          message)
  (error x))
