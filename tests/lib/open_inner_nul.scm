;; open() would stop at a NUL byte inside a path and open another file: such a path is refused with the
;; report of a missing file. A path whose only NUL byte is its last opens as any other.
(include "lib/core.scm")
(define (first-byte path) (print (char->int (file/read-char (file/open-read path)))) (newline))
(first-byte "bytes.bin")
(first-byte (zero-terminate "bytes.bin"))
(first-byte "bytes.bin\x00")
(print (>= (open "bytes.bin\x00" read-only-open-flag 0) 0))
(newline)
(first-byte "bytes.bin\x00zzz")
(print-string "not reached")
