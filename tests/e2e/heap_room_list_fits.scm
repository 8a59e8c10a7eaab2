;; The same loop with a list of 100: every stretch fits the head room.
(define (make i) (list 0 i 2 i 4 i 6 i 8 i 10 i 12 i 14 i 16 i 18 i 20 i 22 i 24 i 26 i 28 i 30 i 32 i 34 i 36 i 38 i 40 i 42 i 44 i 46 i 48 i 50 i 52 i 54 i 56 i 58 i 60 i 62 i 64 i 66 i 68 i 70 i 72 i 74 i 76 i 78 i 80 i 82 i 84 i 86 i 88 i 90 i 92 i 94 i 96 i 98 i))
(define (len l acc) (match l with () -> acc (_ . t) -> (len t (%%cexp (int -> int) "%0+1" acc))))
(define (loop i acc) (if (%%cexp (int int -> bool) "%0 == %1" i 0) acc
                         (loop (%%cexp (int -> int) "%0-1" i) (%%cexp (int int -> int) "%0+%1" acc (len (make i) 0)))))
(loop 6000 0)
