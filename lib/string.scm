;; Strings: length, bytes, slicing, joining, splitting, comparison, search, NUL termination.
;; Every new string is sized and filled inside one C expression, after the heap is reserved for it.

(define (string-length s) (%%cexp ((raw string) -> int) "(%0->len)" s))

(define (char->int c) (%%cexp (char -> int) "((zolt_int) %0 >> 8)" c))
;; The code is shifted into the character's word, so it must lie in 0 .. 2^55 - 1; one unsigned test.
(define (int->char n)
  (if (%%cexp (int -> bool) "((uintptr_t) %0 >> 55 != 0)" n)
      (error1 "character code out of range" n)
      (%%cexp (int -> char) "((object *) ((%0 << 8) | TC_CHAR))" n)))

(define (string-ref s i)
  (%%cexp ((raw string) int -> char)
          "(range_check (%0->len, %1), (object *) (((zolt_int) (unsigned char) %0->data[%1] << 8) | TC_CHAR))"
          s i))

(define (string/reserve n) (%ensure-heap #f (%%cexp (int -> int) "(string_tuple_length (%0))" n)))

;; Outside 0 <= start <= end <= length the bounds check stops the program: end first, then start.
(define (substring s start end)
  (%%cexp (int int -> undefined) "(range_check (%0, %1), (object *) ZOLT_UNDEFINED)" (+ (string-length s) 1) end)
  (%%cexp (int int -> undefined) "(range_check (%0, %1), (object *) ZOLT_UNDEFINED)" (+ end 1) start)
  (string/reserve (- end start))
  (%%cexp ((raw string) int int -> string)
          "({ zolt_int n_ = %2 - %1; zolt_string * s_ = (zolt_string *) alloc_no_clear (TC_STRING, string_tuple_length (n_)); s_->len = n_; memcpy (s_->data, %0->data + %1, n_); (object *) s_; })"
          s start end))

(define (char->string c)
  (string/reserve 1)
  (%%cexp (char -> string)
          "({ zolt_string * s_ = (zolt_string *) alloc_no_clear (TC_STRING, string_tuple_length (1)); s_->len = 1; range_check (1, 0); s_->data[0] = (char) ((zolt_int) %0 >> 8); (object *) s_; })"
          c))

(define (string-concat l)
  (let ((total (fold (lambda (s n) (+ n (string-length s))) 0 l)))
    (string/reserve total)
    (%%cexp (int 'a -> string)
            "({ zolt_int n_ = %0; zolt_string * s_ = (zolt_string *) alloc_no_clear (TC_STRING, string_tuple_length (n_)); object * p_; zolt_int at_ = 0; s_->len = n_; for (p_ = %1; (zolt_int) p_ != TC_NIL; p_ = ((zolt_pair *) p_)->cdr) { zolt_string * e_ = (zolt_string *) ((zolt_pair *) p_)->car; memcpy (s_->data + at_, e_->data, e_->len); at_ += e_->len; } (object *) s_; })"
            total l)))

(define (string-join l sep)
  (define (walk l acc)
    (match l with
      () -> acc
      (x) -> (list:cons x acc)
      (x . r) -> (walk r (list:cons sep (list:cons x acc)))))
  (if (= (string-length sep) 0)
      (string-concat l)
      (string-concat (reverse-onto (walk l (list)) (list)))))

(define (string-split s c)
  (let ((n (string-length s)))
    (define (walk i j acc)
      (cond ((= i n) (reverse-onto (list:cons (substring s j i) acc) (list)))
            ((eq? (string-ref s i) c) (walk (+ i 1) (+ i 1) (list:cons (substring s j i) acc)))
            (else (walk (+ i 1) j acc))))
    (walk 0 0 (list))))

;; Only the sign of a non-zero answer is meant.
(define (string-compare a b)
  (%%cexp ((raw string) (raw string) -> int)
          "({ uint32_t la_ = %0->len, lb_ = %1->len; int c_ = memcmp (%0->data, %1->data, la_ < lb_ ? la_ : lb_); c_ != 0 ? (zolt_int) c_ : la_ == lb_ ? 0 : la_ < lb_ ? -1 : 1; })"
          a b))

(define (string<? a b) (< (string-compare a b) 0))

(define (string-find needle haystack)
  (let ((nl (string-length needle))
        (hl (string-length haystack)))
    (define (match-at p i)
      (cond ((= i nl) #t)
            ((eq? (string-ref needle i) (string-ref haystack (+ p i))) (match-at p (+ i 1)))
            (else #f)))
    (define (try p)
      (cond ((> (+ p nl) hl) -1)
            ((match-at p 0) p)
            (else (try (+ p 1)))))
    (if (> nl hl) -1 (try 0))))

(define (zero-terminate s)
  (let ((n (string-length s)))
    (if (and (> n 0) (eq? (string-ref s (- n 1)) (int->char 0)))
        s
        (begin
          (string/reserve (+ n 1))
          (%%cexp ((raw string) -> string)
                  "({ zolt_int n_ = %0->len; zolt_string * s_ = (zolt_string *) alloc_no_clear (TC_STRING, string_tuple_length (n_ + 1)); s_->len = n_ + 1; memcpy (s_->data, %0->data, n_); range_check (n_ + 1, n_); s_->data[n_] = 0; (object *) s_; })"
                  s)))))
