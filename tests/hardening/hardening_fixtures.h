// hardening_fixtures.h: the files that the fault walk and the thread test
// load: one of every decoding path (both generations, stored rows and bit
// planes, colour maps, standard palettes and none), small enough to walk
// every host call of, and the real fixtures of tests/data up to a size.
#ifndef XWD_TESTS_HARDENING_FIXTURES_H
#define XWD_TESTS_HARDENING_FIXTURES_H

#include "xwd_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xwdtest {

struct NamedFile {
    std::string name;
    Bytes bytes;
};

// Crafted files, each of which loads with FLT_OK.
std::vector<NamedFile> craftedLoadFiles();

// Appends the .xwd files under `folder` of at most `largest` bytes each,
// sorted by name; none when the folder is missing.
void appendRealFiles(std::vector<NamedFile>* files, const std::string& folder, uint64_t largest);

} // namespace xwdtest

#endif // XWD_TESTS_HARDENING_FIXTURES_H
