// vector_support.h: whether this processor runs the filter's vector loops.
//
// The row converters have loops that move 16 bytes at a time with the
// x86 SSSE3 byte shuffle, compiled for that instruction set alone and
// chosen when a converter is planned; everywhere else they fall back to
// plain loops that give the same bytes.
#ifndef XWD_FILTER_VECTOR_SUPPORT_H
#define XWD_FILTER_VECTOR_SUPPORT_H

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define XWD_HAVE_SSSE3_LOOPS 1
#define XWD_SSSE3_FUNCTION __attribute__((target("ssse3")))
#else
#define XWD_HAVE_SSSE3_LOOPS 0
#endif

// 1 when the SSSE3 loops may run here, 0 otherwise. The answer comes from
// the processor each time (the compiler's run-time library holds it), so
// the filter keeps no state of its own for it.
int vectorLoopsAvailable(void);

#endif // XWD_FILTER_VECTOR_SUPPORT_H
