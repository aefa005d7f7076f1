// Reading a capture file on every target (the Windows bench reads captures too): a regular file
// is read, a directory and a file grown past the bound are refused with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "capture/capture_file.h"

namespace {

namespace fs = std::filesystem;

// A directory of the test's own in the system's temporary directory, removed at the end.
class OwnDirectory {
  public:
    OwnDirectory() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("capture-read-" + std::to_string(random()));
        fs::create_directory(path_);
    }
    ~OwnDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    OwnDirectory(const OwnDirectory&) = delete;
    OwnDirectory& operator=(const OwnDirectory&) = delete;
    std::string file(const char* name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

TEST(CaptureFileRead, ReadsARegularFileAndRefusesADirectoryAndAHugeFile) {
    const OwnDirectory dir;
    std::ofstream(dir.file("good"), std::ios::binary) << "ventrix-capture 1\r\n0.000 > 96 34\r\n";
    const capture::ReadOutcome good = capture::read_capture_file(dir.file("good"));
    ASSERT_TRUE(good.ok()) << good.refused;
    ASSERT_EQ(good.capture.records.size(), 1u);
    EXPECT_EQ(good.capture.records[0].bytes.size(), 2u);

    fs::create_directory(dir.file("folder"));
    const capture::ReadOutcome folder = capture::read_capture_file(dir.file("folder"));
    EXPECT_FALSE(folder.ok());
    EXPECT_NE(folder.refused.find("folder"), std::string::npos) << folder.refused;

    std::ofstream(dir.file("huge"), std::ios::binary) << "ventrix-capture 1\n# ";
    fs::resize_file(dir.file("huge"), capture::kMaxFileBytes + 1);
    const capture::ReadOutcome huge = capture::read_capture_file(dir.file("huge"));
    EXPECT_FALSE(huge.ok());
    EXPECT_NE(huge.refused.find("is more than 64 MiB"), std::string::npos) << huge.refused;

    const capture::ReadOutcome missing = capture::read_capture_file(dir.file("missing"));
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.refused.find("cannot be opened"), std::string::npos) << missing.refused;
}

}  // namespace
