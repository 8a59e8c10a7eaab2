;; Output on standard output: any value in the runtime's printed form, raw string bytes, a newline.

(define (print x) (%%cexp ('a -> undefined) "(dump_object (%0, 0))" x))

(define (print-string s)
  (%%cexp ((raw string) -> undefined) "(fwrite (%0->data, 1, %0->len, stdout), (object *) ZOLT_UNDEFINED)" s))

(define (newline) (%%cexp (-> undefined) "(fputc ('\\n', stdout), (object *) ZOLT_UNDEFINED)"))
