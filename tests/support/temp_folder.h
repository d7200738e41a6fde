// temp_folder.h: a fresh folder in the system's folder for temporary files
// ($TMPDIR or /tmp; on Windows the folder that TMP or TEMP names) for one
// process's files, removed with everything in it when the object goes.
#ifndef XWD_TESTS_TEMP_FOLDER_H
#define XWD_TESTS_TEMP_FOLDER_H

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <stdio.h>

#include <random>
#else
#include <stdlib.h>

#include <vector>
#endif

namespace xwdtest {

class TempFolder {
  public:
    // `prefix` names the folder, as in /tmp/<prefix>.XXXXXX; path() is empty
    // when no folder could be made.
    explicit TempFolder(const std::string& prefix) : path_(makeFolder(prefix)) {}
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
#ifdef _WIN32
    // Windows has no mkdtemp: random names are tried until one is new.
    // Making the folder is the test of whether the name is taken, so two
    // processes never share one.
    static std::string makeFolder(const std::string& prefix) {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) {
            return {};
        }
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[16];
            snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
            const std::filesystem::path folder = base / (prefix + suffix);
            if (std::filesystem::create_directory(folder, error)) {
                return folder.string();
            }
            if (error) {
                return {};
            }
        }
        return {};
    }
#else
    static std::string makeFolder(const std::string& prefix) {
        const char* base = getenv("TMPDIR");
        const std::string pattern =
            std::string(base != nullptr ? base : "/tmp") + "/" + prefix + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
    }
#endif

    std::string path_;
};

} // namespace xwdtest

#endif // XWD_TESTS_TEMP_FOLDER_H
