/* The processor's time-stamp counter, for the tick statistics. */

#ifndef ZOLT_RDTSC_H
#define ZOLT_RDTSC_H

#include <stdint.h>

#if !defined (__x86_64__) && !defined (__i386__)
#error "the runtime reads the x86 time-stamp counter"
#endif

static inline uint64_t
rdtsc (void)
{
  uint32_t lo, hi;
  __asm__ __volatile__ ("rdtsc" : "=a" (lo), "=d" (hi));
  return ((uint64_t) hi << 32) | lo;
}

#endif
