// temp_folder.h: a fresh folder under $TMPDIR (or /tmp) for one process's
// files, removed with everything in it when the object goes.
#ifndef XWD_TESTS_TEMP_FOLDER_H
#define XWD_TESTS_TEMP_FOLDER_H

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace xwdtest {

class TempFolder {
  public:
    // `prefix` names the folder, as in /tmp/<prefix>.XXXXXX; path() is empty
    // when no folder could be made.
    explicit TempFolder(const std::string& prefix) {
        const char* base = getenv("TMPDIR");
        const std::string pattern =
            std::string(base != nullptr ? base : "/tmp") + "/" + prefix + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) {
            path_ = name.data();
        }
    }
    ~TempFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace xwdtest

#endif // XWD_TESTS_TEMP_FOLDER_H
