// memory_files.h: the kernel's files, in memory.
//
// In a browser there is no file system, and in Node the caller already holds
// the bytes, so the web build's kernel keeps its files in the module's own
// memory: the caller names a buffer to be read or an empty file to be
// written, the filter opens it by that name through the kernel as usual, and
// the caller takes the written bytes back. Only named files can be opened:
// the filter never reaches a real file.
#ifndef XWD_WEB_MEMORY_FILES_H
#define XWD_WEB_MEMORY_FILES_H

#include <stddef.h>
#include <stdint.h>

// Makes `size` bytes at `data` readable as the file `name`; the bytes must
// outlive it. Returns 0, or -1 when the name is taken or memory is short.
int memoryFileAddReadable(const char* name, const uint8_t* data, size_t size);

// Makes `name` a file that can be created and written. Returns 0 or -1.
int memoryFileAddWritable(const char* name);

// Hands over what was written to `name` (malloc'd; NULL when empty) and its
// size, and forgets the file. Returns 0, or -1 for an unknown name or a file
// still open.
int memoryFileTake(const char* name, uint8_t** data, size_t* size);

// Forgets `name` and releases what was written to it; unknown names are
// ignored.
void memoryFileRemove(const char* name);

// Named files that exist, for tests that prove nothing was left behind.
int memoryFileCount(void);

#endif // XWD_WEB_MEMORY_FILES_H
