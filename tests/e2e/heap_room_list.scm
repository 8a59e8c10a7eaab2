;; A list of 230 calls inlined into the loop: its argument tuples and first frame pass the head room.
(define (make i) (list 0 i 2 i 4 i 6 i 8 i 10 i 12 i 14 i 16 i 18 i 20 i 22 i 24 i 26 i 28 i 30 i 32 i 34 i 36 i 38 i 40 i 42 i 44 i 46 i 48 i 50 i 52 i 54 i 56 i 58 i 60 i 62 i 64 i 66 i 68 i 70 i 72 i 74 i 76 i 78 i 80 i 82 i 84 i 86 i 88 i 90 i 92 i 94 i 96 i 98 i 100 i 102 i 104 i 106 i 108 i 110 i 112 i 114 i 116 i 118 i 120 i 122 i 124 i 126 i 128 i 130 i 132 i 134 i 136 i 138 i 140 i 142 i 144 i 146 i 148 i 150 i 152 i 154 i 156 i 158 i 160 i 162 i 164 i 166 i 168 i 170 i 172 i 174 i 176 i 178 i 180 i 182 i 184 i 186 i 188 i 190 i 192 i 194 i 196 i 198 i 200 i 202 i 204 i 206 i 208 i 210 i 212 i 214 i 216 i 218 i 220 i 222 i 224 i 226 i 228 i))
(define (len l acc) (match l with () -> acc (_ . t) -> (len t (%%cexp (int -> int) "%0+1" acc))))
(define (loop i acc) (if (%%cexp (int int -> bool) "%0 == %1" i 0) acc
                         (loop (%%cexp (int -> int) "%0-1" i) (%%cexp (int int -> int) "%0+%1" acc (len (make i) 0)))))
(loop 6000 0)
