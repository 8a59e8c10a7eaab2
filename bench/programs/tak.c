/* tak 18 12 6, a hundred times, summed. */
#include <stdio.h>
/* Almost pure call overhead: recursion ends once x <= y; each round yields 7, printing 700. */
static long tak (long x, long y, long z)
{
  return y < x ? tak (tak (x - 1, y, z), tak (y - 1, z, x), tak (z - 1, x, y)) : z;
}
int main (void)
{
  long acc = 0;
  for (int i = 100; i >= 1; i--)
    acc += tak (18, 12, 6);
  printf ("%ld\n", acc);
  return 0;
}
