/* fib 35, doubly recursive. */
#include <stdio.h>
/* An n below 2 returns itself, ending the recursion: fib (2) = 1 + 0. */
static long fib (long n) { return n < 2 ? n : fib (n - 1) + fib (n - 2); }
/* %ld matches fib's long result. */
int main (void) { printf ("%ld\n", fib (35)); return 0; }
