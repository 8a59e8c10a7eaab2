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
static void zolt_abort (void);

/* The printer keeps its own stack of the objects whose parts it is printing, so that data nested as
   deep as the heap allows prints without overflowing the C stack.

   List elements and improper tails start again at depth 0, so the depth limit
   never cuts a list.  That would let a structure leading back to itself
   through one of those slots print forever.  The slots being printed form a
   chain; a slot met again inside its own printing is shown as "...".  Each
   link is compared with one earlier link only, the one at the last power-of-two
   length of the chain, so deep lists stay linear to print.  The links are the
   list frames on the stack that are printing a slot. */
enum
{
  PRINT_SAVE, PRINT_TUPLE, PRINT_TUPLE_PARENT, PRINT_VECTOR, PRINT_USER,
  PRINT_LIST_START, PRINT_LIST, PRINT_LIST_TAIL
};

struct print_frame
{
  object * ob;          /* the object; for a list, the pair being printed */
  object * slot;        /* a list: the element or tail it prints as a link, else 0 */
  object * spine;       /* a list: the pair at which a circular spine is cut */
  zolt_int next;        /* an object: its next part; a list: pairs since the spine mark moved */
  zolt_int stretch;     /* a list: pairs from one spine mark to the next */
  zolt_int length;      /* a link: the chain's length up to it */
  zolt_int up;          /* a link: the link below it, -1 for none */
  zolt_int mark;        /* a link: the frame the next link is compared with */
  int depth;
  int kind;
};

#define PRINT_FIRST_FRAMES 256
/* A structure leading back to itself that the cuts miss grows the stack for ever.  Where the stack
   passes this many frames, an object met twice on it shows one; data without a cycle never has one
   twice. */
#define PRINT_CYCLE_CHECK ((zolt_int) 1 << 20)

static struct print_frame print_first_frames[PRINT_FIRST_FRAMES];
static struct print_frame * print_frames = print_first_frames;
static zolt_int print_capacity = PRINT_FIRST_FRAMES;
static zolt_int print_top = 0;
/* The innermost link, -1 for none. */
static zolt_int print_chain = -1;

static void
print_too_deep (void)
{
  fputs ("object nested too deeply to print\n", stderr);
  zolt_abort ();
}

static int
print_compare (const void * a, const void * b)
{
  uintptr_t x = (uintptr_t) *(object * const *) a;
  uintptr_t y = (uintptr_t) *(object * const *) b;

  return x < y ? -1 : x > y;
}

static int
print_stack_repeats (void)
{
  object ** obs = malloc ((size_t) print_top * sizeof (object *));
  zolt_int j;
  int found = 0;

  if (obs == 0)
    print_too_deep ();
  for (j = 0; j < print_top; j++)
    obs[j] = print_frames[j].ob;
  qsort (obs, (size_t) print_top, sizeof (object *), print_compare);
  for (j = 1; j < print_top && !found; j++)
    found = obs[j] == obs[j - 1];
  free (obs);
  return found;
}

static void
print_grow (void)
{
  zolt_int capacity = print_capacity * 2;
  struct print_frame * frames;

  if (capacity > PRINT_CYCLE_CHECK && print_stack_repeats ())
    print_too_deep ();
  if ((size_t) capacity > SIZE_MAX / sizeof (struct print_frame))
    print_too_deep ();
  if (print_frames == print_first_frames)
    {
      frames = malloc ((size_t) capacity * sizeof (struct print_frame));
      if (frames != 0)
        memcpy (frames, print_first_frames, sizeof print_first_frames);
    }
  else
    frames = realloc (print_frames, (size_t) capacity * sizeof (struct print_frame));
  if (frames == 0)
    print_too_deep ();
  print_frames = frames;
  print_capacity = capacity;
}

static struct print_frame *
print_push (int kind, object * ob, int depth)
{
  struct print_frame * f;

  if (print_top == print_capacity)
    print_grow ();
  f = &print_frames[print_top++];
  f->kind = kind;
  f->ob = ob;
  f->depth = depth;
  f->next = 0;
  f->slot = 0;
  return f;
}

/* Prints ob when it has no parts; otherwise prints its opening and pushes its frame.  Never
   recurses: the parts are printed by print_step. */
static void
print_start (object * ob, int depth)
{
  zolt_int w = (zolt_int) ob;

  if (depth > 100)
    {
      fputs ("...", stdout);
      return;
    }
  if (ob == 0)
    {
      fputs ("<null>", stdout);
      return;
    }
  if (w & 1)
    {
      fprintf (stdout, "%ld", (long) unbox (ob));
      return;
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
      return;
    }

  {
    header h = (header) ob[0];
    zolt_int n = (zolt_int) h >> 8;
    struct print_frame * f;

    switch (h & 0xFF)
      {
      case TC_SAVE:
        fprintf (stdout, "<save pc=%p\n", ob[3]);
        print_push (PRINT_SAVE, ob, depth);
        break;
      case TC_CLOSURE:
        fprintf (stdout, "<closure pc=%p lenv=%p>", ob[1], ob[2]);
        break;
      case TC_TUPLE:
        fputs ("<tuple\n", stdout);
        print_push (PRINT_TUPLE, ob, depth)->next = 2;
        break;
      case TC_STRING:
        print_string (ob, 1);
        break;
      case TC_VECTOR:
        fputs ("#(", stdout);
        print_push (PRINT_VECTOR, ob, depth)->next = 1;
        break;
      case TC_PAIR:
        fputc ('(', stdout);
        f = print_push (PRINT_LIST_START, ob, 0);
        f->spine = ob;
        f->stretch = 1;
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
        print_push (PRINT_USER, ob, depth)->next = 1;
        break;
      }
  }
}

/* The list frame i prints *slot at depth 0 as the next link, or "..." where the chain shows that the
   slot is being printed already. */
static void
print_restarted (zolt_int i, object * slot)
{
  struct print_frame * f = &print_frames[i];
  zolt_int up = print_chain;

  if (up >= 0 && print_frames[print_frames[up].mark].slot == slot)
    {
      fputs ("...", stdout);
      return;
    }
  f->slot = slot;
  f->up = up;
  f->length = up >= 0 ? print_frames[up].length + 1 : 1;
  f->mark = (f->length & (f->length - 1)) == 0 ? i : print_frames[up].mark;
  print_chain = i;
  print_start ((object *) *slot, 0);
}

/* The slot of the list frame is printed: its link leaves the chain. */
static void
print_restart_done (struct print_frame * f)
{
  if (f->slot)
    {
      print_chain = f->up;
      f->slot = 0;
    }
}

/* One step of the frame on top: its next part started, or its closing printed and the frame
   popped.  A frame read before print_start may move when the stack grows. */
static void
print_step (void)
{
  zolt_int i = print_top - 1;
  struct print_frame * f = &print_frames[i];
  object * ob = f->ob;
  object * c;

  switch (f->kind)
    {
    case PRINT_SAVE:
      if (f->next == 0)
        {
          f->next = 1;
          print_start ((object *) ob[2], f->depth + 1);
        }
      else if (f->next == 1)
        {
          fputc ('\n', stdout);
          f->next = 2;
          print_start ((object *) ob[1], f->depth + 1);
        }
      else
        {
          fputc ('>', stdout);
          print_top--;
        }
      break;
    case PRINT_TUPLE:
      /* The variable slots 2 to n, each followed by a newline, then the parent. */
      if (f->next > 2)
        fputc ('\n', stdout);
      if (f->next <= (zolt_int) (header) ob[0] >> 8)
        print_start ((object *) ob[f->next++], f->depth + 1);
      else
        {
          f->kind = PRINT_TUPLE_PARENT;
          print_start ((object *) ob[1], f->depth + 1);
        }
      break;
    case PRINT_TUPLE_PARENT:
      fputc ('>', stdout);
      print_top--;
      break;
    case PRINT_VECTOR:
    case PRINT_USER:
      if (f->next > (zolt_int) (header) ob[0] >> 8)
        {
          fputc (f->kind == PRINT_VECTOR ? ')' : '}', stdout);
          print_top--;
        }
      else
        {
          if (f->next > 1)
            fputc (' ', stdout);
          print_start ((object *) ob[f->next++], f->depth + 1);
        }
      break;
    case PRINT_LIST_START:
      f->kind = PRINT_LIST;
      print_restarted (i, &ob[1]);
      break;
    case PRINT_LIST:
      /* The car of ob is printed.  A circular spine is found by the pair the walk meets again. */
      print_restart_done (f);
      c = (object *) ob[2];
      if ((zolt_int) c == TC_NIL)
        {
          fputc (')', stdout);
          print_top--;
        }
      else if (c != 0 && ((zolt_int) c & 3) == 0 && ((header) c[0] & 0xFF) == TC_PAIR)
        {
          if (c == f->spine)
            {
              fputs (" ...)", stdout);
              print_top--;
              break;
            }
          if (++f->next == f->stretch)
            {
              f->spine = c;
              f->stretch *= 2;
              f->next = 0;
            }
          fputc (' ', stdout);
          f->ob = c;
          print_restarted (i, &c[1]);
        }
      else
        {
          fputs (" . ", stdout);
          f->kind = PRINT_LIST_TAIL;
          print_restarted (i, &ob[2]);
        }
      break;
    case PRINT_LIST_TAIL:
      print_restart_done (f);
      fputc (')', stdout);
      print_top--;
      break;
    }
}

static object *
dump_object (object * ob, int depth)
{
  zolt_int base = print_top;

  print_start (ob, depth);
  while (print_top > base)
    print_step ();
  if (print_top == 0 && print_frames != print_first_frames)
    {
      free (print_frames);
      print_frames = print_first_frames;
      print_capacity = PRINT_FIRST_FRAMES;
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
