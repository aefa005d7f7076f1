// Capture files on disk, in a directory of the test's own: a capture is read only from a
// regular file of its own and written only there; a link, a FIFO, a directory or a file of
// 1 GB is refused at once, with the reason, and never followed, waited on or read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "capture/capture_file.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

const std::string kCapture = "ventrix-capture 1\n0.000 > 96 34\n";

// What stands at a path in each hostile case, made in dir.
struct Planted {
    const char* name;
    // A plain function pointer, so the lambdas below capture nothing; dir is passed for a case
    // that needs a second file beside path.
    void (*plant)(const TempDir& dir, const std::string& path);
    // Text that the refusal must contain, the same for reading and for writing.
    const char* reason;
};

const Planted kPlanted[] = {
    {"a link to a capture",
     [](const TempDir& d, const std::string& p) {
         // The target is a well-formed capture, so its content gives no ground for refusal and
         // only the link does.
         write_file(d.file("real"), kCapture);
         std::filesystem::create_symlink(d.file("real"), p);
     },
     "is a symbolic link"},
    {"a FIFO",
     [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     "is not a regular file"},
    {"a directory",
     [](const TempDir&, const std::string& p) { std::filesystem::create_directory(p); },
     "is not a regular file"},
};

TEST(CaptureFile, ReadRefusesWhatIsNotARegularFileOfItsOwn) {
    for (const Planted& c : kPlanted) {
        // Each case plants at the same name, so each needs a fresh directory.
        TempDir dir;
        const std::string path = dir.file("capture");
        // A failed ASSERT inside plant returns from the lambda only; the loop still goes on to the
        // checks below.
        c.plant(dir, path);
        const capture::ReadOutcome out = capture::read_capture_file(path);
        EXPECT_FALSE(out.ok()) << c.name;
        EXPECT_EQ(out.line, 0u) << c.name;
        EXPECT_NE(out.refused.find(c.reason), std::string::npos) << c.name << ": " << out.refused;
    }
}

TEST(CaptureFile, ReadRefusesAGigabyteOfOneLineWithoutReadingIt) {
    TempDir dir;
    const std::string path = dir.file("huge");
    write_file(path, "ventrix-capture 1\n# ");
    // 1 << 30 is 1,073,741,824 bytes, 16 times the 64 MiB bound.
    std::filesystem::resize_file(path, std::uintmax_t{1} << 30);  // sparse: no gigabyte written
    const capture::ReadOutcome out = capture::read_capture_file(path);
    EXPECT_FALSE(out.ok());
    EXPECT_NE(out.refused.find("is more than 64 MiB"), std::string::npos) << out.refused;
}

TEST(CaptureFile, ReadsARegularFileAndSaysWhichLineItRefuses) {
    TempDir dir;
    write_file(dir.file("good"), kCapture);
    const capture::ReadOutcome good = capture::read_capture_file(dir.file("good"));
    ASSERT_TRUE(good.ok()) << good.refused;
    EXPECT_EQ(good.capture.records.size(), 1u);
    // The third line stops in the middle of a byte and has no newline; the missing newline is the
    // reason expected.
    write_file(dir.file("cut"), kCapture + "0.001 < 96 3");
    const capture::ReadOutcome cut = capture::read_capture_file(dir.file("cut"));
    EXPECT_EQ(cut.line, 3u);
    EXPECT_NE(cut.refused.find("no end"), std::string::npos) << cut.refused;
}

TEST(CaptureFile, WritesANewFileAndEmptiesAnEarlierCaptureButNoOtherFile) {
    TempDir dir;
    const std::string path = dir.file("capture");
    std::string why;
    // The second text is the first one's opening line, so if the second pass did not empty the
    // file, the old record would still follow it and the comparison would fail.
    for (const std::string& text : {kCapture, std::string("ventrix-capture 1\n")}) {
        auto file = capture::CaptureFile::create(path, why);
        ASSERT_NE(file, nullptr) << why;
        EXPECT_TRUE(file->write(text));
        EXPECT_EQ(read_file(path), text);  // on disk as soon as written
    }
    write_file(dir.file("notes"), "not a capture\n");
    EXPECT_EQ(capture::CaptureFile::create(dir.file("notes"), why), nullptr);
    EXPECT_NE(why.find("is not a capture"), std::string::npos) << why;
    // Unchanged content shows that the check comes before any emptying.
    EXPECT_EQ(read_file(dir.file("notes")), "not a capture\n");
}

TEST(CaptureFile, WriteRefusesALinkAFifoADirectoryAndASecondName) {
    for (const Planted& c : kPlanted) {
        TempDir dir;
        const std::string path = dir.file("capture");
        c.plant(dir, path);
        std::string why;
        EXPECT_EQ(capture::CaptureFile::create(path, why), nullptr) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        // Only the link case makes "real"; the others skip this.
        if (std::filesystem::exists(dir.file("real"))) {
            EXPECT_EQ(read_file(dir.file("real")), kCapture) << "the link's target was written";
        }
    }
    TempDir dir;
    write_file(dir.file("other"), kCapture);
    // A hard link is a regular file under both names and holds a valid capture, so neither the
    // file type nor the content can be the reason here.
    ASSERT_EQ(::link(dir.file("other").c_str(), dir.file("capture").c_str()), 0);
    std::string why;
    EXPECT_EQ(capture::CaptureFile::create(dir.file("capture"), why), nullptr);
    EXPECT_NE(why.find("another name"), std::string::npos) << why;
    // Both names share one content, so emptying "capture" would show up here.
    EXPECT_EQ(read_file(dir.file("other")), kCapture);
}

}  // namespace
