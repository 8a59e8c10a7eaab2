(let ((v (%make-vector #f -2 7))) v[0])
