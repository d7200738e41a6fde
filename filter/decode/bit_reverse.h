// bit_reverse.h: bytes with their bit order reversed.
#ifndef XWD_FILTER_BIT_REVERSE_H
#define XWD_FILTER_BIT_REVERSE_H

#include <stdint.h>

// Entry b is b with bit 0 and bit 7 exchanged, bit 1 and bit 6, and so on.
extern const uint8_t (&bitReverseTable)[256];

#endif // XWD_FILTER_BIT_REVERSE_H
