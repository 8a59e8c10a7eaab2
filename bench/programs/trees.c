/* A hundred complete binary trees of depth 16 built, their nodes counted and freed. */
#include <stdio.h>
#include <stdlib.h>
struct node { struct node *l, *r; };
static struct node *make (long d)
{
  struct node *n = malloc (sizeof *n);
  n->l = d == 0 ? NULL : make (d - 1);
  n->r = d == 0 ? NULL : make (d - 1);
  return n;
}
static long count (struct node *t)
{
  return t ? 1 + count (t->l) + count (t->r) : 0;
}
static void release (struct node *t)
{
  if (t) { release (t->l); release (t->r); free (t); }
}
int main (void)
{
  long acc = 0;
  for (int i = 100; i != 0; i--) {
    struct node *t = make (16);
    acc += count (t);
    release (t);
  }
  printf ("%ld\n", acc);
  return 0;
}
