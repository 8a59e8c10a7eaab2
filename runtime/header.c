/* The runtime template: every generated C file is this text with the
   program's constants, registers and body spliced in at the two cut lines. */

#include "zolt.h"
#include <sys/mman.h>

static inline zolt_int
get_case (object * x)
{
  if ((zolt_int) x & 1)
    return 0;
  if ((zolt_int) x & 3)
    return (zolt_int) x;
  return (zolt_int) ((header) x[0] & 0xFF);
}

/* For values that cannot be integers. */
static inline zolt_int
get_case_noint (object * x)
{
  if ((zolt_int) x & 3)
    return (zolt_int) x;
  return (zolt_int) ((header) x[0] & 0xFF);
}

static inline zolt_int
get_tuple_size (object * x)
{
  return (zolt_int) ((header) x[0] >> 8);
}

/* ---- printer ---- */

static void
indent (int n)
{
  while (n-- > 0)
    fputs ("  ", stdout);
}

static void print_string (object * ob, int quoted);
static void print_list (object * ob);

static object *
dump_object (object * ob, int depth)
{
  zolt_int w = (zolt_int) ob;

  if (depth > 100)
    {
      fputs ("...", stdout);
      return (object *) ZOLT_UNDEFINED;
    }
  if (ob == 0)
    {
      fputs ("<null>", stdout);
      return (object *) ZOLT_UNDEFINED;
    }
  if (w & 1)
    {
      fprintf (stdout, "%ld", (long) unbox (ob));
      return (object *) ZOLT_UNDEFINED;
    }
  if (w & 3)
    {
      switch (w & 0xFF)
        {
        case TC_CHAR:
          {
            uintptr_t code = (uintptr_t) w >> 8;
            if (code == 257)
              fputs ("#\\eof", stdout);
            else
              switch (code & 0xFF)
                {
                case 0: fputs ("#\\nul", stdout); break;
                case 9: fputs ("#\\tab", stdout); break;
                case 10: fputs ("#\\newline", stdout); break;
                case 13: fputs ("#\\return", stdout); break;
                case 32: fputs ("#\\space", stdout); break;
                default: fprintf (stdout, "#\\%c", (int) (code & 0xFF)); break;
                }
          }
          break;
        case TC_BOOL:
          fputs (((uintptr_t) w >> 8) & 0xFF ? "#t" : "#f", stdout);
          break;
        case TC_NIL:
          fputs ("()", stdout);
          break;
        case TC_UNDEFINED:
          fputs ("#u", stdout);
          break;
        case TC_EMPTY_VECTOR:
          fputs ("#()", stdout);
          break;
        case TC_USERIMM:
          fprintf (stdout, "<u%lu>", (unsigned long) ((uintptr_t) w >> 8));
          break;
        default:
          break;
        }
      return (object *) ZOLT_UNDEFINED;
    }

  {
    header h = (header) ob[0];
    zolt_int n = (zolt_int) h >> 8;
    zolt_int j;

    switch (h & 0xFF)
      {
      case TC_SAVE:
        fprintf (stdout, "<save pc=%p\n", ob[3]);
        dump_object ((object *) ob[2], depth + 1);
        fputc ('\n', stdout);
        dump_object ((object *) ob[1], depth + 1);
        fputc ('>', stdout);
        break;
      case TC_CLOSURE:
        fprintf (stdout, "<closure pc=%p lenv=%p>", ob[1], ob[2]);
        break;
      case TC_TUPLE:
        fputs ("<tuple\n", stdout);
        for (j = 2; j <= n; j++)
          {
            dump_object ((object *) ob[j], depth + 1);
            fputc ('\n', stdout);
          }
        dump_object ((object *) ob[1], depth + 1);
        fputc ('>', stdout);
        break;
      case TC_STRING:
        print_string (ob, 1);
        break;
      case TC_VECTOR:
        fputs ("#(", stdout);
        for (j = 1; j <= n; j++)
          {
            if (j > 1)
              fputc (' ', stdout);
            dump_object ((object *) ob[j], depth + 1);
          }
        fputc (')', stdout);
        break;
      case TC_PAIR:
        print_list (ob);
        break;
      case TC_SYMBOL:
        print_string ((object *) ob[1], 0);
        break;
      case TC_VEC16:
        {
          zolt_vec16 * v = (zolt_vec16 *) ob;
          fputs ("#16(", stdout);
          for (uint32_t e = 0; e < v->len; e++)
            fprintf (stdout, e ? " %d" : "%d", (int) v->data[e]);
          fputc (')', stdout);
        }
        break;
      case TC_BUFFER:
        fprintf (stdout, "<buffer %lu words %lu bytes>",
                 (unsigned long) n, (unsigned long) n * sizeof (object));
        break;
      default:
        fprintf (stdout, "{u%d ", (int) (((h & 0xFF) - TC_USEROBJ) >> 2));
        for (j = 1; j <= n; j++)
          {
            if (j > 1)
              fputc (' ', stdout);
            dump_object ((object *) ob[j], depth + 1);
          }
        fputc ('}', stdout);
        break;
      }
  }
  return (object *) ZOLT_UNDEFINED;
}

static void
DO (object * x)
{
  dump_object (x, 0);
  fputc ('\n', stdout);
  fflush (stdout);
}

static void
stack_depth_indent (object * k)
{
  while ((zolt_int) k != TC_NIL)
    {
      fputs ("  ", stderr);
      k = (object *) k[1];
    }
}

static void
print_string (object * ob, int quoted)
{
  zolt_string * s = (zolt_string *) ob;

  if (quoted)
    fputc ('"', stdout);
  for (uint32_t i = 0; i < s->len; i++)
    {
      unsigned char b = (unsigned char) s->data[i];
      if (b == '"')
        fputs ("\\\"", stdout);
      else if (isprint (b))
        fputc (b, stdout);
      else
        fprintf (stdout, "\\0x%02x", b);
      /* Long strings show only their start. */
      if (i > 50)
        {
          fputs ("...", stdout);
          break;
        }
    }
  if (quoted)
    fputc ('"', stdout);
}

/* List elements and improper tails start again at depth 0, so the depth limit
   never cuts a list.  That would let a structure leading back to itself
   through one of those slots print forever.  The slots being printed form a
   chain; a slot met again inside its own printing is shown as "...".  Each
   link is compared with one earlier link only, the one at the last power-of-two
   length of the chain, so deep lists stay linear to print. */
struct print_restart
{
  object * slot;
  struct print_restart * up;
  struct print_restart * mark;
  zolt_int length;
};
static struct print_restart * print_restarts;

/* Inline: it adds to the stack of every level of a deep list. */
static inline __attribute__ ((always_inline)) void
print_restarted (object * slot)
{
  struct print_restart here
    = { slot, print_restarts, 0, print_restarts ? print_restarts->length + 1 : 1 };

  if (print_restarts && print_restarts->mark->slot == slot)
    {
      fputs ("...", stdout);
      return;
    }
  here.mark = (here.length & (here.length - 1)) == 0 ? &here : print_restarts->mark;
  print_restarts = &here;
  dump_object ((object *) *slot, 0);
  print_restarts = here.up;
}

static void
print_list (object * p)
{
  /* A circular spine is found by the pair the walk meets again. */
  object * mark = p;
  zolt_int steps = 0, stretch = 1;
  object * c;

  fputc ('(', stdout);
  for (;;)
    {
      print_restarted (&p[1]);
      c = (object *) p[2];
      if ((zolt_int) c == TC_NIL)
        break;
      if (c != 0 && ((zolt_int) c & 3) == 0 && ((header) c[0] & 0xFF) == TC_PAIR)
        {
          if (c == mark)
            {
              fputs (" ...", stdout);
              break;
            }
          if (++steps == stretch)
            {
              mark = c;
              stretch *= 2;
              steps = 0;
            }
          fputc (' ', stdout);
          p = c;
          continue;
        }
      fputs (" . ", stdout);
      print_restarted (&p[2]);
      break;
    }
  fputc (')', stdout);
}

/* Skips the text line of a heap image: balanced parentheses, quoted text
   skipped whole, then the newline.  -1 when the file ends first. */
static int
read_header (FILE * f)
{
  int depth = 0, opened = 0, c;

  while (!opened || depth > 0)
    {
      c = fgetc (f);
      if (c == EOF)
        return -1;
      if (c == '(')
        depth++, opened = 1;
      else if (c == ')')
        depth--;
      else if (c == '"')
        do
          {
            c = fgetc (f);
            if (c == EOF)
              return -1;
          }
        while (c != '"');
    }
  if (fgetc (f) == EOF)
    return -1;
  return 0;
}

/* ---- bounds check ---- */

/* Every failure that ends the process: what the program wrote so far is kept. */
static void
zolt_abort (void)
{
  fflush (stdout);
  abort ();
}

/* Full words, unsigned: a negative index fails like one past the end. */
static void
range_check (uintptr_t length, uintptr_t index)
{
  if (index < length)
    return;
  fprintf (stderr, "array/string reference out of range: %ld[%ld]\n",
           (long) length, (long) index);
  zolt_abort ();
}

#include "rdtsc.h"

/* ---- collector settings ---- */

static zolt_int verbose_gc = 1;
static zolt_int clear_fromspace = 0;
static zolt_int clear_tospace = 0;
static uint64_t gc_ticks = 0;

static void
clear_space (object * p, zolt_int n)
{
  while (n-- > 0)
    *p++ = (object) TC_NIL;
}

zolt_int vm (int argc, char * argv[]);
/* Written after vm by the compiler when the program uses records. */
static int lookup_field (int tag, int label);

int
main (int argc, char * argv[])
{
  zolt_int result;
  uint64_t t0, t1;

  heap0 = malloc (heap_size * sizeof (object));
  heap1 = malloc (heap_size * sizeof (object));
  if (heap0 == 0 || heap1 == 0)
    {
      fputs ("unable to allocate heap\n", stderr);
      return -1;
    }
#ifdef MADV_HUGEPAGE
  {
    /* Huge pages spare most of the page faults of touching the spaces.  Only
       a hint, so its result is ignored; madvise wants whole pages, and
       malloc's blocks are not page-aligned.  4096 is the base page of x86-64,
       which the generated code needs anyway. */
    object * spaces[2] = { heap0, heap1 };
    const uintptr_t page = 4096;
    int s;
    for (s = 0; s < 2; s++)
      {
        uintptr_t start = ((uintptr_t) spaces[s] + page - 1) & ~(page - 1);
        uintptr_t end = ((uintptr_t) (spaces[s] + heap_size)) & ~(page - 1);
        if (start < end)
          madvise ((void *) start, end - start, MADV_HUGEPAGE);
      }
  }
#endif
  if (clear_tospace)
    clear_space (heap0, heap_size);

  t0 = rdtsc ();
  result = vm (argc, argv);
  t1 = rdtsc ();

  dump_object ((object *) result, 0);
  fputc ('\n', stdout);
  fprintf (stderr, "{total ticks: %lld gc ticks: %lld}\n",
           (long long) (t1 - t0), (long long) gc_ticks);
  /* The status is the low byte of the result word; an object's address can
     end in a zero byte, which would read as success. */
  if ((result & 0xFF) == 0)
    return 1;
  return (int) result;
}

// CONSTRUCTED LITERALS //

zolt_int
vm (int argc, char * argv[])
{
  object * lenv = (object *) TC_NIL;
  object * k = (object *) TC_NIL;
// REGISTER_DECLARATIONS //
  object * top = (object *) TC_NIL;
  object * t = 0;
  object * result;
  object * limit = heap0 + (heap_size - head_room);
  object * freep = heap0;
  int i;

#include "gc.c"

  void
  out_of_memory (zolt_int wanted)
  {
    fprintf (stderr, "out of memory: %ld words in use after collection, %ld more wanted,"
             " space of %lu words\n",
             (long) (freep - heap0), (long) wanted, (unsigned long) heap_size);
    zolt_abort ();
  }

  void
  check_heap (int nfree)
  {
    if (freep >= limit)
      {
        uint64_t start = rdtsc ();
        gc_flip (nfree);
        gc_ticks += rdtsc () - start;
        if (freep >= limit)
          out_of_memory (0);
      }
  }

  /* No register is live across a return (the caller reloads its own from the frame); only the value
     returned is kept with k, lenv and top. */
  void
  check_heap_after_return (void)
  {
    uint64_t start = rdtsc ();
    result = gc_dump (result);
    gc_ticks += rdtsc () - start;
    if (freep >= limit)
      out_of_memory (0);
  }

  /* Sizes reach here from the program (vector lengths).  A negative one
     would pass the room test below and write a header of a huge length,
     after which no index is out of range. */
  void
  refuse_negative_size (zolt_int size)
  {
    if (size < 0)
      {
        fprintf (stderr, "negative allocation size: %ld\n", (long) size);
        zolt_abort ();
      }
  }

  /* allocate and alloc_no_clear test no limit: the checks before them leave head room, but a body
     that allocates more than that, or one huge buffer, would write past the end of the space.  For
     sizes from 0 up; one unsigned comparison, which a size of 0 (two words) passes only with room. */
  void
  refuse_beyond_space (zolt_int size)
  {
    if ((uintptr_t) size + 1 >= (uintptr_t) (heap0 + heap_size - freep))
      {
        fprintf (stderr, "allocation of %ld words does not fit the heap\n", (long) size);
        zolt_abort ();
      }
  }

  /* For sizes from 0 up; unsigned, so that no sum wraps below the room. */
  int
  no_room_for (zolt_int size)
  {
    return freep >= limit || (uintptr_t) size + 1 >= (uintptr_t) (limit - freep);
  }

  void
  ensure_heap (int nfree, zolt_int size)
  {
    refuse_negative_size (size);
    if (no_room_for (size))
      {
        uint64_t start = rdtsc ();
        gc_flip (nfree);
        gc_ticks += rdtsc () - start;
        if (no_room_for (size))
          out_of_memory (size);
      }
  }

  object *
  allocate (zolt_int tc, zolt_int size)
  {
    object * p = freep;
    zolt_int j;

    refuse_negative_size (size);
    refuse_beyond_space (size);
    p[0] = (object) ((header) size << 8 | (header) (tc & 0xFF));
    for (j = 1; j <= size; j++)
      p[j] = (object) TC_NIL;
    if (size < 1)
      p[1] = (object) TC_NIL;
    freep += object_words (size);
    return p;
  }

  object *
  alloc_no_clear (zolt_int tc, zolt_int size)
  {
    object * p = freep;

    refuse_negative_size (size);
    refuse_beyond_space (size);
    p[0] = (object) ((header) size << 8 | (header) (tc & 0xFF));
    if (size < 1)
      p[1] = (object) TC_NIL;
    freep += object_words (size);
    return p;
  }

  zolt_int
  dump_image (char * filename, object * closure)
  {
    FILE * f = fopen (filename, "wb");
    zolt_int count;

    if (f == 0)
      {
        fprintf (stderr, "unable to create heap image %s\n", filename);
        zolt_abort ();
      }
    gc_dump (closure);
    count = freep - heap0;
    fprintf (f, "(zolt image %u %p)\n", (unsigned) sizeof (object), (void *) heap0);
    if (fwrite (&heap0, sizeof (object), 1, f) != 1
        || fwrite (&count, sizeof (object), 1, f) != 1
        || fwrite (heap0, sizeof (object), count, f) != (size_t) count
        || fclose (f) != 0)
      {
        fprintf (stderr, "unable to write heap image %s\n", filename);
        zolt_abort ();
      }
    return count;
  }

  object *
  load_image (char * filename)
  {
    FILE * f = fopen (filename, "rb");
    uintptr_t base;
    zolt_int count;
    object * saved;
    object * swap;

    if (f == 0)
      zolt_abort ();
    if (read_header (f) != 0
        || fread (&base, sizeof (object), 1, f) != 1
        || fread (&count, sizeof (object), 1, f) != 1
        || base % sizeof (object) != 0
        || count < 4 || (size_t) count > heap_size
        || fread (heap1, sizeof (object), count, f) != (size_t) count)
      {
        fprintf (stderr, "heap image %s is truncated or does not fit the heap\n", filename);
        zolt_abort ();
      }
    fclose (f);
    fprintf (stderr, "size=%ld\n", (long) count);
    gc_relocate (4, heap1, heap1 + count,
                 ((zolt_int) base - (zolt_int) heap1) / (zolt_int) sizeof (object));
    lenv = heap1[0];
    k = heap1[1];
    top = heap1[2];
    saved = heap1[3];
    freep = heap1 + count;
    swap = heap0;
    heap0 = heap1;
    heap1 = swap;
    limit = heap0 + (heap_size - head_room);
    return saved;
  }

  k = allocate (TC_SAVE, 3);
  k[1] = (object) TC_NIL;
  k[2] = (object) TC_NIL;
  k[3] = &&Lreturn;
