// memory_files.h: the kernel's files, in memory.
//
// In a browser there is no file system, and in Node the caller already holds
// the bytes, so the web build's kernel has files of two kinds, each under a
// name the caller gives: a file to read is the caller's bytes, left where
// they are in JavaScript and copied into the module a read at a time; a file
// to write is a buffer in the module's memory, which the caller takes back.
// The filter opens them by name through the kernel as usual. Only named
// files can be opened: the filter never reaches a real file.
#ifndef XWD_WEB_MEMORY_FILES_H
#define XWD_WEB_MEMORY_FILES_H

#include <stddef.h>
#include <stdint.h>

// Makes `name` a readable file of `size` bytes whose contents JavaScript
// supplies: each read calls Module.xwdReadSource(offset, pointer, count),
// which must copy the `count` bytes at `offset` to `pointer`. Returns 0, or
// -1 when the name is taken or the table is full.
int memoryFileAddSource(const char* name, uint64_t size);

// Makes `name` a file that can be created and written. Returns 0 or -1.
int memoryFileAddWritable(const char* name);

// Tells the writable file `name` the size it will probably reach, so that
// its buffer is made that large at the first write rather than grown by
// copies. Returns 0, or -1 for an unknown name.
int memoryFileExpect(const char* name, uint64_t size);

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
