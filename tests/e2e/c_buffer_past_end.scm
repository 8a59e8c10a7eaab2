;; Ten bytes take two words: indexes 0 to 15 are in the buffer, 16 is past its end.
(let ((b (%callocate uint8_t 10)))
  (%cset #f b 15 1)
  (%cget #f b 16))
