{a=1 b="two" ...}
#(1 #\a #\space "s\n\x41;")
