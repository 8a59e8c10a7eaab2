/* The object model shared by the runtime and by the code the compiler writes.
   Every value is one word: integers end in bit 1, object addresses in 00,
   other immediates in 10 with their type code in the low byte. */

#ifndef ZOLT_H
#define ZOLT_H

#include <stdint.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ctype.h>

typedef intptr_t zolt_int;
typedef void * object;
typedef uintptr_t header;

/* Each of the two spaces, in words. */
static const size_t heap_size = 25000000;
/* Allocation between two heap checks must fit in this many words above the limit. */
static const size_t head_room = 1024;

static object * heap0;
static object * heap1;

/* Immediates. */
#define TC_CHAR          2
#define TC_BOOL          6
#define TC_NIL           0x0A
#define TC_UNDEFINED     0x0E
#define TC_EMPTY_VECTOR  0x12
#define TC_USERIMM       0x16

#define ZOLT_FALSE       0x006
#define ZOLT_TRUE        0x106
#define ZOLT_UNDEFINED   TC_UNDEFINED

/* Heap object type codes: the low byte of a header, always a multiple of 4. */
#define TC_SAVE          4
#define TC_CLOSURE       8
#define TC_TUPLE         12
#define TC_STRING        16
#define TC_VECTOR        20
#define TC_PAIR          24
#define TC_SYMBOL        28
#define TC_VEC16         32
#define TC_BUFFER        36
#define TC_USEROBJ       40

#define UOTAG(n)         (TC_USEROBJ + ((n) << 2))
#define UITAG(n)         (((n) << 8) | TC_USERIMM)
#define UOHEAD(n, t)     (((n) << 8) | UOTAG (t))

/* A string is its 32-bit length and then its bytes, rounded up to whole words. */
#define STRING_HEADER(n) \
  ((((n) + sizeof (uint32_t) + sizeof (object) - 1) / sizeof (object)) << 8 | TC_STRING)
#define SYMBOL_HEADER    ((2 << 8) | TC_SYMBOL)
#define CONS_HEADER      ((2 << 8) | TC_PAIR)

/* Shifted as unsigned so that constants of any sign wrap instead of overflowing. */
#define INTCON(n)        ((zolt_int) (((uintptr_t) (n) << 1) | 1))

#define UPTR(n, o)       ((zolt_int) &constructed_##n[o])
#define UPTR0(n)         ((zolt_int) &constructed_##n)

/* Generated code hands these a header read through an untyped pointer. */
#define GET_TYPECODE(h)      ((zolt_int) ((uintptr_t) (h) & 0xFF))
/* The header is read only when its address is a heap object's: the argument must be an lvalue, and C does
   not evaluate the read in &*p, so the immediate empty vector (no header) answers 0 and every index into
   it is out of range. Not a constant expression. */
#define GET_TUPLE_LENGTH(h)  (((uintptr_t) &(h) & 3) ? (zolt_int) 0 : (zolt_int) ((uintptr_t) (h) >> 8))

#define HOW_MANY(n, u)   (((n) + (u) - 1) / (u))

/* The caller goes on allocating after a return until its next call, so the heap is checked here too:
   then the allocation between two checks is one function body's straight-line code. */
#define ZOLT_RETURN(n)   do { result = r##n; if (freep >= limit) check_heap_after_return (); \
                              goto *k[3]; } while (0)
#define ZOLT_IS_TRUE(x)  ((zolt_int) (x) != ZOLT_FALSE)
#define ZOLT_TEST(e)     ((e) ? (object *) ZOLT_TRUE : (object *) ZOLT_FALSE)
#define UOBJ_GET(o, i)   (((object *) (o))[(i) + 1])

typedef struct _tuple {
  header tc;
  struct _tuple * next;
  object * val[];
} zolt_tuple;

typedef struct _save {
  header tc;
  struct _save * next;
  zolt_tuple * lenv;
  void * pc;
  object * regs[];
} zolt_save;

typedef struct _vector {
  header tc;
  object * val[];
} zolt_vector;

typedef struct _closure {
  header tc;
  void * pc;
  zolt_tuple * lenv;
} zolt_closure;

typedef struct _string {
  header tc;
  uint32_t len;
  char data[];
} zolt_string;

typedef struct _vec16 {
  header tc;
  uint32_t len;
  int16_t data[];
} zolt_vec16;

typedef struct _pair {
  header tc;
  object * car;
  object * cdr;
} zolt_pair;

static inline object *
box (zolt_int n)
{
  return (object *) (((uintptr_t) n << 1) | 1);
}

static inline zolt_int
unbox (object * x)
{
  return (zolt_int) x >> 1;
}

static inline int
is_int (object * x)
{
  return (zolt_int) x & 1;
}

static inline zolt_int
is_immediate (object * x)
{
  zolt_int t = (zolt_int) x & 0xFF;
  return (t & 3) ? t : 0;
}

static inline zolt_int
string_tuple_length (zolt_int n)
{
  return (n + (zolt_int) sizeof (uint32_t) + (zolt_int) sizeof (object) - 1)
         / (zolt_int) sizeof (object);
}

static inline zolt_int
get_safe_typecode (object * x)
{
  if (is_immediate (x))
    return (zolt_int) x & 0xFF;
  return (zolt_int) ((header) x[0] & 0xFF);
}

/* Words an object of count n takes on the heap.  An object without fields
   still gets one spare word: the collector writes its forwarding address there. */
static inline zolt_int
object_words (zolt_int n)
{
  return n < 1 ? 2 : n + 1;
}

#endif
