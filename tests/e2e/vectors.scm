;; A vector made, stored into and read.
(let ((v (%make-vector #f 3 7)))
  (%array-set #f v 1 9)
  (list v[0] v[1] v[2]))
