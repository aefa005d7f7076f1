// A directory of the test's own under the system's temporary directory, removed with
// everything in it at the end. Hostile files a test makes go here and nowhere else.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace test_support {

class TempDir {
  public:
    // The directory's name starts with prefix; a failure to make it throws, so no test runs
    // against a directory that is not its own.
    explicit TempDir(std::string_view prefix = "fee-test") {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                base / (std::string(prefix) + "-" + std::to_string(random()));
            // create_directory reports false for a name that is already there: try another.
            if (std::filesystem::create_directory(candidate)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace);
                path_ = candidate;
            }
        }
        if (path_.empty()) {
            throw std::system_error(std::make_error_code(std::errc::file_exists),
                                    "no temporary directory");
        }
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of name inside the directory, as text.
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }
    std::string file(std::string_view name) const { return *this / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace test_support
