(let ((v (%make-vector #f 3 7))) v[-1])
