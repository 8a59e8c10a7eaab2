; flags: -c -v -O -f -g
(define x 1)
