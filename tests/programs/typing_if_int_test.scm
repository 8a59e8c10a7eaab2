; flags: -c
; a conditional whose test is an int: the report after "typing..."
(if 1 2 3)
