// The bench directory's pieces: card images, card names, the field file, the key store and call
// log formats, trailers in words, the directory itself with its lock, and what a stranger may
// plant in it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "reader/vendor_binding.h"
#include "sim/bench/access_words.h"
#include "sim/bench/bench_dir.h"
#include "sim/bench/bench_names.h"
#include "sim/card/access_bits.h"
#include "sim/card/card_layout.h"
#include "sim/reader/simreader_control.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace {

using simbench::BenchDir;
using simbench::Blocks;
using test_support::TempDir;

// The check byte of this UID is 0x12 ^ 0x34 ^ 0x56 ^ 0x78 = 0x08, stored right after the four UID
// bytes.
constexpr simbench::Uid kUid{0x12, 0x34, 0x56, 0x78};
// The trailer a new card carries in every sector. Its access bits start at byte 6, which is where
// the trailer tests below change it.
constexpr tagwell::Block kTransportTrailer{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                           0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Builds a card of each size, 64 or 256 blocks of 16 bytes, and takes it to an image and back, so
// the two conversions are held to each other as well as to the expected bytes.
TEST(CardImage, NewCardsHaveTheDumpSizeTheCheckByteAndTransportTrailers) {
    for (const bool is4k : {false, true}) {
        const Blocks card = simbench::new_card(kUid, is4k);
        const auto image = simbench::image_from_blocks(card);
        EXPECT_EQ(image.size(), is4k ? 4096U : 1024U);
        EXPECT_EQ(image[4], 0x12 ^ 0x34 ^ 0x56 ^ 0x78);
        EXPECT_TRUE(simbench::uid_check_ok(card));
        EXPECT_EQ(simbench::uid_of(card), kUid);
        // The layout tells where each sector's trailer lies, so the loop holds for both sizes
        // without block numbers of its own.
        const simreader::CardLayout layout(is4k);
        for (int s = 0; s < layout.sectors(); ++s) {
            EXPECT_EQ(card.at(static_cast<std::size_t>(layout.trailer_of(s))), kTransportTrailer)
                << s;
        }
        EXPECT_EQ(simbench::blocks_from_image(image), card);
    }
}

TEST(CardImage, OnlyTheTwoDumpSizesAreCards) {
    // Neighbours of the two sizes, one byte off either way, and whole numbers of blocks that are
    // still no card: 1008 bytes are 63 blocks, 2048 are 128.
    for (const std::size_t size : {0, 16, 1008, 1023, 1025, 2048, 4095, 4097, 8192}) {
        EXPECT_FALSE(simbench::blocks_from_image(std::vector<std::uint8_t>(size))) << size;
    }
}

// A first byte of 0x88 announces a longer UID, so a four-byte one may not start with it. The draws
// are random: a failure here may not come back on the next run.
TEST(CardImage, RandomUidsAreNeverTheCascadeTagNorZero) {
    for (int i = 0; i < 200; ++i) {
        const auto uid = simbench::random_uid();
        EXPECT_NE(uid[0], 0x88);
        EXPECT_NE(uid, simbench::Uid{});
    }
}

// The file's text names a card only when it is one plain name of at most 200 bytes, with at most
// one line end, LF or CRLF, after it. Anything else reads as an empty field, the bench's own file
// names and hidden names included.
TEST(FieldFile, NamesOnlyAPlainFileInTheDirectory) {
    struct Case {
        // A std::string, not a C string, so that the case with a zero byte inside keeps all its 9
        // bytes.
        std::string contents;
        std::optional<std::string> image;  // nothing: an empty field
    };
    const Case cases[] = {
        {"card.bin", "card.bin"},
        {std::string(200, 'a'), std::string(200, 'a')},
        {"card.bin\n", "card.bin"},
        {"card 1.mfd\r\n", "card 1.mfd"},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"../x", std::nullopt},
        {"..", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"sub/card.bin", std::nullopt},
        {"sub\\card.bin", std::nullopt},
        {"C:card.bin", std::nullopt},
        {"Z:\\tmp\\card.bin", std::nullopt},
        {std::string("card\0.bin", 9), std::nullopt},
        {"card.bin\nother.bin", std::nullopt},
        {"card.bin\n\n", std::nullopt},
        {".card.bin.tmp", std::nullopt},
        {"field", std::nullopt},
        {"reader.keys", std::nullopt},
        {std::string(201, 'a'), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(simbench::field_image(c.contents), c.image) << c.contents;
    }
    // Contents far past any name's length get the same answer as those one byte too long.
    EXPECT_FALSE(simbench::field_image(std::string(100000, 'a')));
}

TEST(CardNames, OnlyNamesBothSystemsHoldAsTheyAreAndEachRefusalSaysWhy) {
    // Near misses of the refused names: COM10 has two digits, LPT has none, console.bin only
    // begins like a device, and a superscript four is no device digit although superscript one to
    // three are.
    for (const char* good :
         {"alice", "card 1.mfd", "alice.bin", "COM10", "console.bin", "nul-card", "LPT",
          "auxiliary", "карта.bin", " lead", "COM\u2074", "LPT\u00B9x", "\u05D0\u05D1.bin"}) {
        EXPECT_EQ(simbench::image_name_problem(good), std::nullopt) << good;
    }
    struct Case {
        std::string name;
        const char* reason;  // a part of the reason given
    };
    // Device names count in any letter case and with any extension: com9.tar.gz is judged by com9,
    // and the space in "prn .x" does not hide prn. The bench's own names ignore case too. Where a
    // name holds several forbidden characters, the reason gives the first, as '?' for a?b*.
    const Case refused[] = {
        {"alice.", "ends with a dot"},
        {"alice ", "ends with a space"},
        {"alice.bin..", "ends with a dot"},
        {"NUL", "device name"},
        {"aux.txt", "device name"},
        {"COM1", "device name"},
        {"com9.tar.gz", "device name"},
        {"Lpt0", "device name"},
        {"conout$", "device name"},
        {"prn .x", "device name"},
        {"a?b*", "holds '?'"},
        {"a\"b<c>|", "holds '\"'"},
        {"x>y", "holds '>'"},
        {"a|b", "holds '|'"},
        {"ab*", "holds '*'"},
        {"C:card", "holds ':'"},
        {"sub/card", "holds '/'"},
        {"sub\\card", "holds '\\'"},
        {"FIELD", "bench's own"},
        {"Calls.Log", "bench's own"},
        {"calls.log.1", "bench's own"},
        {".card", "starts with '.'"},
        {"", "empty"},
        {std::string(201, 'a'), "longer than 200"},
        {"a\tb", "control character"},
        {"COM\u00B9", "device name"},
        {"com\u00B2.bin", "device name"},
        {"LPT\u00B3", "device name"},
        {"lpt\u00B9 .x", "device name"},
        {"\xFF\xFE", "not UTF-8"},
        {"caf\xE9", "not UTF-8"},
        {"\xC0\xAF", "not UTF-8"},          // an overlong '/'
        {"\xED\xA0\x80x", "not UTF-8"},     // a surrogate
        {"ab\xE2\x80", "not UTF-8"},        // cut short
        {"\xF4\x90\x80\x80", "not UTF-8"},  // past U+10FFFF
        {"txt.\u202Egnp", "bidirectional control"},
        {"a\u202Ab", "bidirectional control"},
        {"a\u2066b\u2069", "bidirectional control"},
        {"\u2068x", "bidirectional control"},
    };
    for (const Case& c : refused) {
        const auto problem = simbench::image_name_problem(c.name);
        // Fatal, because the next line reads through the optional.
        ASSERT_TRUE(problem) << c.name;
        EXPECT_NE(problem->find(c.reason), std::string::npos) << c.name << ": " << *problem;
        // The yes-or-no check has to agree with the one that gives reasons.
        EXPECT_FALSE(simbench::valid_image_name(c.name)) << c.name;
    }
}

// The first index chooses key A or B and the second the sector; sectors without a key get no line.
// Reading drops a bad line and goes on with the next one, so one damaged line does not cost the
// other keys.
TEST(KeyStoreText, KeysRoundTripAndMalformedLinesAreSkipped) {
    simbench::KeyStore keys{};
    keys[0][1] = tagwell::Key{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    keys[1][255] = tagwell::kTransportKey;
    const std::string text = simbench::keys_to_text(keys);
    EXPECT_EQ(text, "A 1 A0A1A2A3A4A5\nB 255 FFFFFFFFFFFF\n");
    EXPECT_EQ(simbench::keys_from_text(text), keys);
    // Each line but the last is wrong in one way: an unknown key letter, a sector past 255, a key
    // too short, a digit that is not hex, a sector that is no number. The last shows that lower
    // case and a CRLF end are accepted.
    const auto parsed = simbench::keys_from_text(
        "C 1 FFFFFFFFFFFF\nA 256 FFFFFFFFFFFF\nA 2 FFFF\nA 3 FFFFFFFFFFFG\nA x FFFFFFFFFFFF\n"
        "A 4 ffffffffffff\r\n");
    // Goes through every sector of both keys, so a bad line stored under some other sector would
    // show as well.
    for (std::size_t s = 0; s < simbench::kKeySectors; ++s) {
        EXPECT_EQ(parsed[0][s].has_value(), s == 4) << s;
        EXPECT_FALSE(parsed[1][s]) << s;
    }
}

TEST(CallLine, LinesRoundTripAndMalformedOnesAreRefused) {
    const simbench::CallRecord record{"2026-12-23T19:07:22.123Z",      4242, "read_block",
                                      {{"handle", 257}, {"block", 4}}, 0,    {0x00, 0xAB}};
    const std::string line = simbench::format_call_line(record);
    EXPECT_EQ(line,
              "2026-12-23T19:07:22.123Z 4242 read_block handle=257 block=4 status=0 data=00AB");
    const auto parsed = simbench::parse_call_line(line);
    ASSERT_TRUE(parsed);
    // Formatting the parsed record again compares all the fields that reach the line at once.
    EXPECT_EQ(simbench::format_call_line(*parsed), line);
    EXPECT_EQ(parsed->args, record.args);
    // A serial in the form the library's trace gives it, whatever its top bit.
    const simbench::CallRecord select{
        "t", 1, "select_card", {{"handle", 257}, {"serial", 0xA1B2C3D4}}, 0, {}};
    // The serial is the one argument here written in hex, with eight digits. 0xA1B2C3D4 is
    // 2712847316, past what a signed 32-bit number holds, so it must not turn negative on the way.
    const std::string select_line = simbench::format_call_line(select);
    EXPECT_EQ(select_line, "t 1 select_card handle=257 serial=0xA1B2C3D4 status=0");
    ASSERT_TRUE(simbench::parse_call_line(select_line));
    EXPECT_EQ(simbench::parse_call_line(select_line)->args, select.args);
    // The refusals in order: an empty line, no status, a process number that is no number, a
    // serial in decimal, a serial with too few digits, data before the status, an argument after
    // the status, half a byte of data, an argument without a value.
    for (const char* bad :
         {"", "t 1 open_reader port=1", "t x open_reader status=1",
          "t 1 select_card serial=2712847316 status=0", "t 1 select_card serial=0xA1B2 status=0",
          "t 1 read_block data=00 status=0", "t 1 read_block status=0 block=4",
          "t 1 read_block status=0 data=0", "t 1 read_block block status=0"}) {
        EXPECT_FALSE(simbench::parse_call_line(bad)) << bad;
    }
}

TEST(TrailerWords, TransportTrailerAndABrokenOne) {
    const auto transport = simbench::describe_trailer(kTransportTrailer);
    ASSERT_TRUE(transport.valid);
    // words has an entry for each block of a sector: 0 to 2 are the data blocks and 3 is the
    // trailer itself.
    EXPECT_EQ(transport.words[0], "read key A or B, write key A or B");
    EXPECT_EQ(transport.words[3],
              "key A: write key A; access bits: read key A, write key A; key B: read key A, "
              "write key A (key B cannot authenticate)");
    // The access bits are stored twice, once inverted. Turning byte 7 from 07 into 08 makes the
    // two copies disagree, and such a trailer has no meaning to put into words.
    tagwell::Block broken = kTransportTrailer;
    broken[7] = 0x08;
    EXPECT_FALSE(simbench::describe_trailer(broken).valid);
    // Read-only data blocks and a trailer that locks everything but reading the access bits.
    const auto locked = simreader::encode_access_bits({2, 2, 2, 6});
    // Only the access bits are replaced; the key bytes around them stay those of the transport
    // trailer.
    tagwell::Block t = kTransportTrailer;
    std::copy(locked.begin(), locked.end(), t.begin() + 6);
    const auto words = simbench::describe_trailer(t);
    EXPECT_EQ(words.words[1], "read key A or B, write never");
    EXPECT_EQ(words.words[3],
              "key A: write never; access bits: read key A or B, write never; key B: read never, "
              "write never");
}

// temp has to stay declared before dir, whose initializer asks it for the path.
class BenchDirectory : public ::testing::Test {
  protected:
    TempDir temp;
    BenchDir dir{temp.path().string()};
};

// Follows each piece of state through set, read back and clear, and looks at the files themselves
// where their form matters.
TEST_F(BenchDirectory, FieldPlugKeysAndCardsLiveInFiles) {
    EXPECT_FALSE(dir.field());
    EXPECT_TRUE(dir.place("card.bin"));
    EXPECT_EQ(test_support::read_file(temp.file("field")), "card.bin\n");
    EXPECT_EQ(dir.field(), "card.bin");
    // A refused name must leave the card that is already in the field where it is.
    EXPECT_FALSE(dir.place("../card.bin"));
    EXPECT_EQ(dir.field(), "card.bin");
    EXPECT_TRUE(dir.clear_field());
    EXPECT_FALSE(dir.field());

    EXPECT_FALSE(dir.unplugged());
    EXPECT_TRUE(dir.set_unplugged(true));
    EXPECT_TRUE(std::filesystem::exists(temp.file("unplugged")));
    EXPECT_TRUE(dir.unplugged());
    EXPECT_TRUE(dir.set_unplugged(false));
    EXPECT_FALSE(dir.unplugged());

    simbench::KeyStore keys{};
    keys[0][3] = tagwell::kTransportKey;
    EXPECT_TRUE(dir.save_keys(keys));
    // A second BenchDir on the same path has nothing in memory, so the keys it returns must have
    // come from the file.
    EXPECT_EQ(BenchDir(temp.path().string()).keys(), keys);
    EXPECT_EQ(test_support::read_file(temp.file("reader.keys")), "A 3 FFFFFFFFFFFF\n");

    const Blocks card = simbench::new_card(kUid, true);
    EXPECT_TRUE(dir.write_card("big.mfd", card));
    EXPECT_EQ(std::filesystem::file_size(temp.file("big.mfd")), 4096U);
    EXPECT_EQ(dir.read_card("big.mfd"), card);
    // Nothing but the files themselves is left: each temporary was renamed over its file.
    std::vector<std::string> names;
    // The field and the unplugged mark were cleared above, so their files must be gone too and not
    // just empty.
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory lists its entries in no set order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.mfd", "reader.keys"}));
}

// What a stranger may plant in a bench directory: FIFOs where files are read, written or
// locked, links to files outside it, a read-only image, a key store too large to be one. Every
// sentinel lies beside the bench, in the test's own directory.
class HostileBench : public ::testing::Test {
  protected:
    // Runs after the members are built, and the bench directory has to exist before the card is
    // written into it.
    void SetUp() override {
        std::filesystem::create_directory(bench);
        test_support::write_file(sentinel, "sentinel\n");
        ASSERT_TRUE(dir.write_card("card.bin", card));
    }
    // A failed ASSERT leaves this helper only; the calling test runs on with the failure recorded.
    void fifo(const std::string& name) const {
        ASSERT_EQ(::mkfifo(temp.file("bench/" + name).c_str(), 0644), 0) << name;
    }
    // A hard link is the same file under another name, so a write made in place through it would
    // change the sentinel's contents.
    void link_to_sentinel(const std::string& name) const {
        std::filesystem::create_hard_link(sentinel, temp.file("bench/" + name));
    }
    bool sentinel_intact() const { return test_support::read_file(sentinel) == "sentinel\n"; }

    // The order of these members matters: bench and sentinel are paths made from temp, and dir is
    // opened on bench.
    TempDir temp;
    std::string bench = temp.file("bench");
    std::string sentinel = temp.file("sentinel");
    BenchDir dir{bench};
    Blocks card = simbench::new_card(kUid, false);
};

// Runs work on a thread; if it has not returned within 5 s (blocked opening a FIFO), opens each
// FIFO once from both ends' side, which lets any open waiting on it go on, and reports that.
bool returns_without_waiting(const std::function<void()>& work,
                             const std::vector<std::string>& fifos) {
    // Shared with the worker by reference, which holds because this function joins the worker
    // before it returns.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Taken before the FIFOs are opened below, so a worker that had to be let go still counts as
    // one that waited.
    const bool in_time = done;
    // The work may block on one FIFO after another, so each round opens them all again, for at
    // most 100 rounds of 50 ms.
    for (int round = 0; round < 100 && !done; ++round) {
        for (const std::string& path : fifos) {
            // Opened for reading and writing at once, a FIFO has both its ends and does not block
            // here, while an open waiting for either end can go on.
            const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Needed on both paths: destroying a thread that was not joined would end the process.
    worker.join();
    return in_time;
}

TEST_F(HostileBench, FifosAreRefusedWithoutWaiting) {
    const std::vector<std::string> names{".lock", "field", "reader.keys", "calls.log", "fifo.bin"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        fifo(name);
        paths.push_back(temp.file("bench/" + name));
    }
    // locked and logged start out as the wrong answer, so the checks below cannot pass on values
    // the worker never set.
    bool locked = true;
    std::optional<std::string> field;
    std::optional<simbench::KeyStore> keys;
    std::optional<Blocks> image;
    bool logged = true;
    EXPECT_TRUE(returns_without_waiting(
        [&] {
            // The lock object lasts for this statement only, so the calls after it run without it.
            locked = BenchDir::Lock(dir).held();
            field = dir.field();
            keys = dir.keys();
            image = dir.read_card("fifo.bin");
            logged = dir.log_call({"t", 1, "open_reader", {}, 0, {}});
        },
        paths));
    EXPECT_FALSE(locked);
    EXPECT_FALSE(field);
    EXPECT_FALSE(keys) << "a key store that is a FIFO is refused, not read as empty";
    EXPECT_FALSE(image);
    EXPECT_FALSE(logged);
    // Refusing a FIFO also means leaving it there, neither removed nor replaced by a plain file.
    for (const std::string& path : paths) {
        EXPECT_TRUE(std::filesystem::is_fifo(path)) << path;
    }
}

TEST_F(HostileBench, PlantedTemporariesAndLinksNeverRedirectAWrite) {
    // The names a temporary had, and those this process would try next: each a hard link to
    // the sentinel.
    link_to_sentinel(".card.bin.tmp");
    link_to_sentinel(".reader.keys.tmp");
    // Occupies the numbers 0 to 3 for this process, so the write has to get past names that are
    // already taken.
    for (int n = 0; n < 4; ++n) {
        const std::string pid = std::to_string(::getpid());
        link_to_sentinel(".card.bin." + pid + "-" + std::to_string(n) + ".tmp");
    }
    fifo(".field.tmp");
    Blocks changed = card;
    changed[4].fill(0xAB);
    // The planted names must not stop the write either: it succeeds, and the new contents are read
    // back.
    EXPECT_TRUE(dir.write_card("card.bin", changed));
    EXPECT_EQ(dir.read_card("card.bin"), changed);
    simbench::KeyStore keys{};
    keys[0][1] = tagwell::kTransportKey;
    EXPECT_TRUE(dir.save_keys(keys));
    EXPECT_TRUE(dir.place("card.bin"));
    // A call log with a second name outside the bench gets no line.
    link_to_sentinel("calls.log");
    EXPECT_FALSE(dir.log_call({"t", 1, "open_reader", {}, 0, {}}));
    EXPECT_TRUE(sentinel_intact());
    // The sentinel's own name, two fixed temporaries, four numbered ones and calls.log make 8. The
    // same count afterwards means that no planted link was removed or replaced.
    EXPECT_EQ(std::filesystem::hard_link_count(sentinel), 8U);
}

// Renaming a new file over the image needs write permission on the directory, not on the image, so
// the image's own mode has to be looked at for this write to be refused.
TEST_F(HostileBench, AReadOnlyImageStaysAsItIs) {
    const std::string image = temp.file("bench/card.bin");
    std::filesystem::permissions(image, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
    Blocks changed = card;
    changed[4].fill(0xAB);
    EXPECT_FALSE(dir.write_card("card.bin", changed));
    EXPECT_EQ(dir.read_card("card.bin"), card);
}

TEST_F(HostileBench, TheCallLogMovesAsideAtItsSizeKeepingOneOldFile) {
    const std::string log = temp.file("bench/calls.log");
    const std::string old = temp.file("bench/calls.log.1");
    test_support::write_file(old, "oldest\n");
    // Exactly the limit: a log that has reached it is moved before the next line is written.
    const std::string full(simbench::kCallLogRotateSize, 'x');
    test_support::write_file(log, full);
    const simbench::CallRecord call{"t", 1, "open_reader", {}, 0, {}};
    EXPECT_TRUE(dir.log_call(call));
    // The full log took the old file's place, so the "oldest" text is gone.
    EXPECT_EQ(test_support::read_file(old), full);
    EXPECT_EQ(test_support::read_file(log), simbench::format_call_line(call) + "\n");
    // Below the size, lines are appended.
    EXPECT_TRUE(dir.log_call(call));
    // Two equal lines, each with its line end, which the formatted text does not include.
    EXPECT_EQ(std::filesystem::file_size(log), 2 * (simbench::format_call_line(call).size() + 1));
}

TEST_F(BenchDirectory, ImagesOfTheWrongSizeOrNameAreNoCard) {
    test_support::write_file(temp.file("short.bin"), std::string(1000, '\0'));
    test_support::write_file(temp.file("long.bin"), std::string(4097, '\0'));
    EXPECT_FALSE(dir.read_card("short.bin"));
    EXPECT_FALSE(dir.read_card("long.bin"));
    EXPECT_FALSE(dir.read_card("missing.bin"));
    std::filesystem::create_directory(temp.file("sub"));
    // This file has the right size, so only the path in its name can be the reason for refusing
    // it.
    test_support::write_file(temp.file("sub/card.bin"), std::string(1024, '\0'));
    EXPECT_FALSE(dir.read_card("sub/card.bin"));
    EXPECT_FALSE(dir.read_card("sub"));
    EXPECT_FALSE(dir.write_card("../card.bin", simbench::new_card(kUid, false)));
    // A refused name must also leave nothing behind where it pointed.
    EXPECT_FALSE(std::filesystem::exists(temp.path().parent_path() / "card.bin"));
}

// The second holder waits for the lock and does not give up: it has nothing while the first lives,
// and holds the lock once the inner block has ended.
TEST_F(BenchDirectory, TheLockExcludesASecondHolder) {
    std::atomic<bool> second_held{false};
    // Declared outside the block so that it can be joined after the first lock is gone; a join
    // inside would wait for ever.
    std::thread second;
    {
        const BenchDir::Lock first(dir);
        // Checked before the thread starts, since leaving the test with a running thread would end
        // the process.
        ASSERT_TRUE(first.held());
        second = std::thread([&] {
            const BenchDir::Lock lock(dir);
            second_held = lock.held();
        });
        // Gives the second thread time to reach the lock; without the pause the next check could
        // pass before it had tried.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(second_held);
    }
    second.join();
    EXPECT_TRUE(second_held);
}

// The simulated reader's calls with SIMREADER_DIR set for the test's length.
class ReaderOnBench : public ::testing::Test {
  protected:
    void SetUp() override {
        // The simulated reader keeps state between calls, so it is reset before the test and again
        // after it, for whatever runs next in this process.
        simreader_reset();
        ::setenv("SIMREADER_DIR", bench.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("SIMREADER_DIR");
        simreader_reset();
    }

    TempDir temp;
    // Only a path: the first test needs the directory to be absent, and the others create it
    // themselves.
    std::string bench = temp.file("bench");
};

TEST_F(ReaderOnBench, ADirectoryThatIsNotThereIsAReaderThatIsNot) {
    EXPECT_EQ(vendor_open_reader(1, 9600), SIMREADER_UNPLUGGED_HANDLE);
    std::uint8_t info[30] = {};
    // Uses the handle that a successful open would have given, to show that the calls after the
    // open are refused too.
    EXPECT_EQ(vendor_query_info(SIMREADER_FIRST_HANDLE, info), SIMREADER_BENCH_FAILED);
    EXPECT_FALSE(std::filesystem::exists(bench));
}

// A key store over its size limit is refused whole: not read as empty, and not replaced by the
// next stored key, which would lose the keys of every other sector. fee-bench says why.
TEST_F(ReaderOnBench, AnOversizedKeyStoreIsRefusedAndLeftAsItIs) {
    std::filesystem::create_directory(bench);
    // A good key comes first, so a reader that took only the start of the file would return sector
    // 1 and be noticed.
    std::string keys = "A 1 A0A1A2A3A4A5\n";
    while (keys.size() <= simbench::kMaxKeysFile) {
        keys += "# padding padding padding padding padding padding padding padding\n";
    }
    test_support::write_file(bench + "/reader.keys", keys);
    EXPECT_FALSE(BenchDir(bench).keys());
    const std::int32_t handle = vendor_open_reader(1, 9600);
    ASSERT_EQ(handle, SIMREADER_FIRST_HANDLE);
    // Storing one key rewrites the whole file, so it has to fail when the keys already there could
    // not be read.
    EXPECT_EQ(vendor_store_key(handle, 0, 2, tagwell::kTransportKey.data()),
              SIMREADER_BENCH_FAILED);
    EXPECT_EQ(vendor_close_reader(handle), 0);
    EXPECT_EQ(test_support::read_file(bench + "/reader.keys"), keys);
}

TEST_F(ReaderOnBench, ACardSwappedBetweenCallsStartsIdleAndKeepsItsOwnImage) {
    std::filesystem::create_directory(bench);
    const BenchDir dir(bench);
    const Blocks first = simbench::new_card(kUid, false);
    const Blocks second = simbench::new_card({0xAA, 0xBB, 0xCC, 0xDD}, false);
    ASSERT_TRUE(dir.write_card("first.bin", first) && dir.write_card("second.bin", second));
    ASSERT_TRUE(dir.place("first.bin"));
    const std::int32_t handle = vendor_open_reader(1, 9600);
    // Takes results the test has no use for; only the serial is passed on.
    std::uint32_t scratch = 0;
    std::uint32_t serial = 0;
    // Each step needs the one before it: the card is requested, its serial found, the card
    // selected, and only then does sector 1 authenticate with the stored key.
    ASSERT_EQ(vendor_request_card(handle, 1, &scratch), 0);
    ASSERT_EQ(vendor_resolve_serial(handle, 0, &serial), 0);
    ASSERT_EQ(vendor_select_card(handle, serial, &scratch), 0);
    ASSERT_EQ(vendor_store_key(handle, 0, 1, tagwell::kTransportKey.data()), 0);
    ASSERT_EQ(vendor_authenticate(handle, 0, 1), 0);
    // Another process puts the second card on the reader: it was never selected.
    ASSERT_TRUE(dir.place("second.bin"));
    const tagwell::Block data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Block 4 lies in sector 1, which was authenticated, but on the first card; that must not open
    // the second one.
    EXPECT_EQ(vendor_write_block(handle, 4, data.data()), SIMREADER_ACCESS_DENIED);
    // The second card is idle until it has been requested and selected, so authentication finds no
    // card even though one lies there.
    EXPECT_EQ(vendor_authenticate(handle, 0, 1), SIMREADER_NO_CARD);
    // Neither image may change: the refused write must not reach the new card, nor the old one it
    // was authenticated for.
    EXPECT_EQ(dir.read_card("first.bin"), first);
    EXPECT_EQ(dir.read_card("second.bin"), second);
    // The key stored on the first card's watch stays in the reader's key store.
    EXPECT_EQ(dir.keys().value()[0][1], tagwell::kTransportKey);
    EXPECT_EQ(vendor_close_reader(handle), 0);
}

}  // namespace
