;; The empty vector is an immediate: every index is out of range.
(let ((v (%make-vector #f 0 7))) v[0])
