/* Two-space copying collector.  This file is included inside the body of vm,
   so every function here is nested and works on vm's own freep, limit, lenv,
   k, top and registers. */

/* An old header overwritten by this mark has its new address in word 1. */
#define ZOLT_FORWARDED ((header) -4)

#ifdef ZOLT_CONSTANT_VECTORS
/* Runs STEP with SLOT the address of each slot of the vector constants the C file lists. */
#define ZOLT_EACH_CONSTANT_SLOT(slot, step)                                  \
  for (int cv_ = 0; cv_ < ZOLT_CONSTANT_VECTORS; cv_++)                      \
    {                                                                        \
      object * v_ = (object *) zolt_constant_vectors[cv_];                   \
      zolt_int n_ = (zolt_int) (header) v_[0] >> 8;                          \
      for (zolt_int i_ = 1; i_ <= n_; i_++)                                  \
        {                                                                    \
          object * slot = &v_[i_];                                           \
          step;                                                              \
        }                                                                    \
    }
#endif

  object *
  do_gc (int nroots)
  {
    object * scan;
    object * swap;

    int
    sitting_duck (object * p)
    {
      return (uintptr_t) p >= (uintptr_t) heap0
             && (uintptr_t) p < (uintptr_t) (heap0 + heap_size);
    }

    object *
    copy (object * slot)
    {
      object * x = (object *) *slot;
      object * to;
      zolt_int n, w, j;

      if ((zolt_int) x & 3)
        return x;
      if (!sitting_duck (x))
        return x;                   /* constants never move */
      if ((header) x[0] == ZOLT_FORWARDED)
        return (object *) x[1];
      n = (zolt_int) (header) x[0] >> 8;
      w = object_words (n);
      /* Checked per object so that overflow stops before writing past the space. */
      if (w > heap1 + heap_size - freep)
        {
          fprintf (stderr, "out of memory: live data exceeds the heap space of %lu words\n",
                   (unsigned long) heap_size);
          zolt_abort ();
        }
      to = freep;
      for (j = 0; j < w; j++)
        to[j] = x[j];
      freep += w;
      x[0] = (object) ZOLT_FORWARDED;
      x[1] = to;
      return to;
    }

    int j;
    if (verbose_gc)
      fputs ("[gc...", stderr);
    freep = heap1 + nroots;
    for (j = 0; j < nroots; j++)
      heap1[j] = copy (&heap1[j]);
#ifdef ZOLT_CONSTANT_VECTORS
    /* The vector constants stay where they are, but a program may store any value into them: where
       the C file lists them, every slot is a root, one step per slot. */
    ZOLT_EACH_CONSTANT_SLOT (slot, *slot = copy (slot));
#endif

    scan = heap1 + nroots;
    while (scan < freep)
      {
        header h = (header) scan[0];
        zolt_int n, w;

        if (h & 3)
          {
            scan++;
            continue;
          }
        n = (zolt_int) h >> 8;
        w = object_words (n);
        switch (h & 0xFF)
          {
          case TC_CLOSURE:
            scan[2] = copy (&scan[2]);
            scan += 3;
            break;
          case TC_SAVE:
            scan[1] = copy (&scan[1]);
            scan[2] = copy (&scan[2]);
            for (zolt_int i = 4; i <= n; i++)
              scan[i] = copy (&scan[i]);
            scan += w;
            break;
          case TC_STRING:
          case TC_VEC16:
          case TC_BUFFER:
            scan += w;
            break;
          default:
            for (zolt_int i = 1; i <= n; i++)
              scan[i] = copy (&scan[i]);
            scan += w;
            break;
          }
      }

    swap = heap0;
    heap0 = heap1;
    heap1 = swap;
    if (clear_fromspace)
      clear_space (heap1, heap_size);
    if (clear_tospace)
      clear_space (freep, heap_size - (freep - heap0));
    if (verbose_gc)
      fprintf (stderr, "collected %lu words]\n", (unsigned long) (freep - heap0));
    return box (freep - heap0);
  }

  object *
  gc_flip (int nregs)
  {
    object * n;
    int j;

    heap1[0] = lenv;
    heap1[1] = k;
    heap1[2] = top;
    /* A count beyond the program's registers stores nothing: keep those roots harmless. */
    for (j = 0; j < nregs; j++)
      heap1[3 + j] = (object) TC_NIL;
    gc_regs_in (nregs);
    n = do_gc (nregs + 3);
    lenv = heap0[0];
    k = heap0[1];
    top = heap0[2];
    gc_regs_out (nregs);
    limit = heap0 + (heap_size - head_room);
    return n;
  }

  /* A collection that also keeps the object to resume with, for the heap image. */
  object *
  gc_dump (object * thunk)
  {
    heap1[0] = lenv;
    heap1[1] = k;
    heap1[2] = top;
    heap1[3] = thunk;
    do_gc (4);
    lenv = heap0[0];
    k = heap0[1];
    top = heap0[2];
    thunk = heap0[3];
    limit = heap0 + (heap_size - head_room);
    return thunk;
  }

  /* Moves the addresses of an image written at start + delta words down to start. */
  void
  gc_relocate (int nroots, object * start, object * finish, zolt_int delta)
  {
    zolt_int shift = delta * (zolt_int) sizeof (object);
    uintptr_t lo = (uintptr_t) start + shift;
    uintptr_t hi = (uintptr_t) finish + shift;
    object * p;
    int j;

    void
    adjust (object * slot)
    {
      uintptr_t w = (uintptr_t) *slot;
      if (w != 0 && (w & 3) == 0 && w >= lo && w < hi)
        *slot = (object) (w - shift);
    }

    for (j = 0; j < nroots; j++)
      adjust (&start[j]);
#ifdef ZOLT_CONSTANT_VECTORS
    /* An image's objects that the constants held, for a load by the run that dumped it. */
    ZOLT_EACH_CONSTANT_SLOT (slot, adjust (slot));
#endif

    p = start + nroots;
    while (p < finish)
      {
        header h = (header) p[0];
        zolt_int n = (zolt_int) h >> 8;
        zolt_int w = (h & 0xFF) == TC_CLOSURE ? 3 : object_words (n);

        if ((h & 3) || w > finish - p)
          {
            fputs ("heap image is corrupt\n", stderr);
            zolt_abort ();
          }
        switch (h & 0xFF)
          {
          case TC_CLOSURE:
            adjust (&p[2]);
            break;
          case TC_SAVE:
            adjust (&p[1]);
            adjust (&p[2]);
            for (zolt_int i = 4; i <= n; i++)
              adjust (&p[i]);
            break;
          case TC_STRING:
          case TC_VEC16:
          case TC_BUFFER:
            break;
          default:
            for (zolt_int i = 1; i <= n; i++)
              adjust (&p[i]);
            break;
          }
        p += w;
      }
  }
