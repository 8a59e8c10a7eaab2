'(a . b) ,c x::m v[1] :alt list:cons a.b.c #x-1f #o17 #t #f #u
