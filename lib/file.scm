;; Opening files and the buffered reader over read(2). Descriptors are never closed.

(cinclude "fcntl.h")
(cinclude "unistd.h")

(define read-only-open-flag (%%cexp (-> int) "(O_RDONLY)"))

(define (open path flags mode)
  (let ((name (zero-terminate path)))
    ;; open() would stop at a NUL byte before the last one and open a file that was never named: such a
    ;; path fails as a missing file does, without the call.
    (let ((fd (%%cexp ((raw string) int int -> int)
                      "(memchr (%0->data, 0, %0->len - 1) ? -1 : open (%0->data, %1, %2))" name flags mode)))
      (if (< fd 0) (error1 "open() failed" name) fd))))

(define (file/open-read path)
  (string/reserve 16384)
  (let ((buffer (%%cexp (-> string)
                        "({ zolt_string * s_ = (zolt_string *) alloc_no_clear (TC_STRING, string_tuple_length (16384)); s_->len = 16384; (object *) s_; })")))
    (let ((fd (open path read-only-open-flag 0)))
      {buffer=buffer count=0 fd=fd pos=0})))

;; A failing read is reported instead of being refilled for ever.
(define (file/fill-buffer f)
  (let ((n (%%cexp ((raw string) int -> int) "(read (%1, %0->data, %0->len))" f.buffer f.fd)))
    (when (< n 0) (error1 "read() failed" f.fd))
    (set! f.count n)
    (set! f.pos 0)
    n))

(define (file/read-char f)
  (if (< f.pos f.count)
      (let ((i f.pos))
        (set! f.pos (+ i 1))
        (string-ref f.buffer i))
      (if (= (file/fill-buffer f) 0)
          #\eof
          (file/read-char f))))

(define (file/read-buffer f)
  (if (< f.pos f.count)
      (let ((start f.pos))
        (set! f.pos f.count)
        (substring f.buffer start f.count))
      (if (= (file/fill-buffer f) 0)
          ""
          (let ((s (substring f.buffer 0 f.count)))
            (set! f.count 0)
            (set! f.pos 0)
            s))))
