;; Character lists, decimal and hexadecimal text of integers, padding, C strings.

(define (list->string l)
  (let ((n (length l)))
    (string/reserve n)
    (%%cexp (int 'a -> string)
            "({ zolt_int n_ = %0; zolt_string * s_ = (zolt_string *) alloc_no_clear (TC_STRING, string_tuple_length (n_)); object * p_; zolt_int at_ = 0; s_->len = n_; for (p_ = %1; (zolt_int) p_ != TC_NIL; p_ = ((zolt_pair *) p_)->cdr) { range_check (n_, at_); s_->data[at_++] = (char) ((zolt_int) ((zolt_pair *) p_)->car >> 8); } (object *) s_; })"
            n l)))

(define (string->list s)
  (define (walk i acc)
    (if (< i 0) acc (walk (- i 1) (list:cons (string-ref s i) acc))))
  (walk (- (string-length s) 1) (list)))

(define hex-digits #(#\0 #\1 #\2 #\3 #\4 #\5 #\6 #\7 #\8 #\9 #\a #\b #\c #\d #\e #\f))

;; The digits come from a non-positive remainder, so the most negative integer needs no magnitude.
(define (int->string n)
  (define (digits m acc)
    (if (= m 0)
        acc
        (digits (/ m 10) (list:cons (int->char (- 48 (mod m 10))) acc))))
  (cond ((= n 0) (char->string #\0))
        ((< n 0) (list->string (list:cons #\- (digits n (list)))))
        (else (list->string (digits (- 0 n) (list))))))

;; The same walk in base 16: C's truncating division and remainder on the non-positive value give
;; the digits of its magnitude.
(define (int->hex-string n)
  (define (digits m acc)
    (if (= m 0)
        acc
        (let ((d (%%cexp (int -> int) "(- (%0 %% 16))" m)))
          (digits (%%cexp (int -> int) "(%0 / 16)" m) (list:cons hex-digits[d] acc)))))
  (cond ((= n 0) (char->string #\0))
        ((< n 0) (list->string (list:cons #\- (digits n (list)))))
        (else (list->string (digits (- 0 n) (list))))))

(define (pad width s right)
  (let ((len (string-length s)))
    (if (> len width)
        s
        (let ((blanks (list->string (n-of (- width len) #\space))))
          (if right
              (string-concat (list blanks s))
              (string-concat (list s blanks)))))))

(define (cpad width s)
  (let ((len (string-length s)))
    (let ((left (/ (- width len) 2)))
      (pad width (pad (+ len left) s #t) #f))))

;; A null pointer (getenv of an unset name) is reported, as a bounds failure is, not handed to strlen.
;; The check sits inside the length's C expression, so the function keeps its shape.
(define (copy-cstring p)
  (let ((n (%%cexp (cstring -> int)
                   "({ if ((%0) == NULL) { fputs (\"copy-cstring: null pointer\\n\", stderr); zolt_abort (); } strlen (%0); })"
                   p)))
    (string/reserve n)
    (%%cexp (int cstring -> string)
            "({ zolt_int n_ = %0; zolt_string * s_ = (zolt_string *) alloc_no_clear (TC_STRING, string_tuple_length (n_)); s_->len = n_; memcpy (s_->data, %1, n_); (object *) s_; })"
            n p)))
