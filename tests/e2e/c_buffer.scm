;; A C buffer of bytes: stores wrap to the element type, reads come back as integers.
(let ((b (%callocate uint8_t 10)))
  (%cset #f b 3 200)
  (%cset #f b 4 300)
  (%%cexp (uint8_t uint8_t -> int) "%0 + %1" (%cget #f b 3) (%cget #f b 4)))
