/* The solutions of 12 queens, counted; the queens placed so far are a list of malloc'd cells. */
#include <stdio.h>
#include <stdlib.h>
/* Backtracks column by column: place and try_rows call each other, and a full board adds one to
   the count. */
struct cell { long car; struct cell *cdr; };
static int safe (long r, long d, struct cell *placed)
{
  /* The newest queen comes first, one column away, so d grows by one per cell and r + d and r - d
     are the diagonals. */
  for (; placed; placed = placed->cdr, d++)
    if (placed->car == r || placed->car == r + d || placed->car == r - d)
      return 0;
  return 1;
}
static long place (long n, long col, struct cell *placed);
static long try_rows (long n, long col, long r, struct cell *placed, long acc)
{
  for (; r != n; r++)
    if (safe (r, 1, placed)) {
      struct cell *c = malloc (sizeof *c);
      c->car = r;
      c->cdr = placed;
      acc += place (n, col + 1, c);
      free (c);
    }
  return acc;
}
static long place (long n, long col, struct cell *placed)
{
  return col == n ? 1 : try_rows (n, col, 0, placed, 0);
}
int main (void) { printf ("%ld\n", place (12, 0, NULL)); return 0; }
