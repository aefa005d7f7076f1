// The bench directory's pieces: card images, the field file, the key store and call log
// formats, trailers in words, and the directory itself with its lock.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "reader/vendor_binding.h"
#include "sim/bench/access_words.h"
#include "sim/bench/bench_dir.h"
#include "sim/bench/bench_names.h"
#include "sim/reader/access_bits.h"
#include "sim/reader/card_layout.h"
#include "sim/reader/simreader_control.h"
#include "tests/reader/temp_dir.h"

namespace {

using reader_test::TempDir;
using simbench::BenchDir;
using simbench::Blocks;

constexpr simbench::Uid kUid{0x12, 0x34, 0x56, 0x78};
constexpr tagwell::Block kTransportTrailer{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                           0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

TEST(CardImage, NewCardsHaveTheDumpSizeTheCheckByteAndTransportTrailers) {
    for (const bool is4k : {false, true}) {
        const Blocks card = simbench::new_card(kUid, is4k);
        const auto image = simbench::image_from_blocks(card);
        EXPECT_EQ(image.size(), is4k ? 4096U : 1024U);
        EXPECT_EQ(image[4], 0x12 ^ 0x34 ^ 0x56 ^ 0x78);
        EXPECT_TRUE(simbench::uid_check_ok(card));
        EXPECT_EQ(simbench::uid_of(card), kUid);
        const simreader::CardLayout layout(is4k);
        for (int s = 0; s < layout.sectors(); ++s) {
            EXPECT_EQ(card.at(static_cast<std::size_t>(layout.trailer_of(s))), kTransportTrailer)
                << s;
        }
        EXPECT_EQ(simbench::blocks_from_image(image), card);
    }
}

TEST(CardImage, OnlyTheTwoDumpSizesAreCards) {
    for (const std::size_t size : {0, 16, 1008, 1023, 1025, 2048, 4095, 4097, 8192}) {
        EXPECT_FALSE(simbench::blocks_from_image(std::vector<std::uint8_t>(size))) << size;
    }
}

TEST(CardImage, RandomUidsAreNeverTheCascadeTagNorZero) {
    for (int i = 0; i < 200; ++i) {
        const auto uid = simbench::random_uid();
        EXPECT_NE(uid[0], 0x88);
        EXPECT_NE(uid, simbench::Uid{});
    }
}

TEST(FieldFile, NamesOnlyAPlainFileInTheDirectory) {
    struct Case {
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
    EXPECT_FALSE(simbench::field_image(std::string(100000, 'a')));
}

TEST(KeyStoreText, KeysRoundTripAndMalformedLinesAreSkipped) {
    simbench::KeyStore keys{};
    keys[0][1] = tagwell::Key{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    keys[1][255] = tagwell::kTransportKey;
    const std::string text = simbench::keys_to_text(keys);
    EXPECT_EQ(text, "A 1 A0A1A2A3A4A5\nB 255 FFFFFFFFFFFF\n");
    EXPECT_EQ(simbench::keys_from_text(text), keys);
    const auto parsed = simbench::keys_from_text(
        "C 1 FFFFFFFFFFFF\nA 256 FFFFFFFFFFFF\nA 2 FFFF\nA 3 FFFFFFFFFFFG\nA x FFFFFFFFFFFF\n"
        "A 4 ffffffffffff\r\n");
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
    EXPECT_EQ(simbench::format_call_line(*parsed), line);
    EXPECT_EQ(parsed->args, record.args);
    // A serial in the form the library's trace gives it, whatever its top bit.
    const simbench::CallRecord select{
        "t", 1, "select_card", {{"handle", 257}, {"serial", 0xA1B2C3D4}}, 0, {}};
    const std::string select_line = simbench::format_call_line(select);
    EXPECT_EQ(select_line, "t 1 select_card handle=257 serial=0xA1B2C3D4 status=0");
    ASSERT_TRUE(simbench::parse_call_line(select_line));
    EXPECT_EQ(simbench::parse_call_line(select_line)->args, select.args);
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
    EXPECT_EQ(transport.words[0], "read key A or B, write key A or B");
    EXPECT_EQ(transport.words[3],
              "key A: write key A; access bits: read key A, write key A; key B: read key A, "
              "write key A (key B cannot authenticate)");
    tagwell::Block broken = kTransportTrailer;
    broken[7] = 0x08;
    EXPECT_FALSE(simbench::describe_trailer(broken).valid);
    // Read-only data blocks and a trailer that locks everything but reading the access bits.
    const auto locked = simreader::encode_access_bits({2, 2, 2, 6});
    tagwell::Block t = kTransportTrailer;
    std::copy(locked.begin(), locked.end(), t.begin() + 6);
    const auto words = simbench::describe_trailer(t);
    EXPECT_EQ(words.words[1], "read key A or B, write never");
    EXPECT_EQ(words.words[3],
              "key A: write never; access bits: read key A or B, write never; key B: read never, "
              "write never");
}

class BenchDirectory : public ::testing::Test {
  protected:
    TempDir temp;
    BenchDir dir{temp.path().string()};
};

TEST_F(BenchDirectory, FieldPlugKeysAndCardsLiveInFiles) {
    EXPECT_FALSE(dir.field());
    EXPECT_TRUE(dir.place("card.bin"));
    EXPECT_EQ(reader_test::read_file(temp.file("field")), "card.bin\n");
    EXPECT_EQ(dir.field(), "card.bin");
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
    EXPECT_EQ(BenchDir(temp.path().string()).keys(), keys);

    const Blocks card = simbench::new_card(kUid, true);
    EXPECT_TRUE(dir.write_card("big.mfd", card));
    EXPECT_EQ(std::filesystem::file_size(temp.file("big.mfd")), 4096U);
    EXPECT_EQ(dir.read_card("big.mfd"), card);
    // Only the image itself is left: the temporary file was renamed over it.
    EXPECT_FALSE(std::filesystem::exists(temp.file(".big.mfd.tmp")));
}

TEST_F(BenchDirectory, ImagesOfTheWrongSizeOrNameAreNoCard) {
    reader_test::write_file(temp.file("short.bin"), std::string(1000, '\0'));
    reader_test::write_file(temp.file("long.bin"), std::string(4097, '\0'));
    EXPECT_FALSE(dir.read_card("short.bin"));
    EXPECT_FALSE(dir.read_card("long.bin"));
    EXPECT_FALSE(dir.read_card("missing.bin"));
    std::filesystem::create_directory(temp.file("sub"));
    reader_test::write_file(temp.file("sub/card.bin"), std::string(1024, '\0'));
    EXPECT_FALSE(dir.read_card("sub/card.bin"));
    EXPECT_FALSE(dir.read_card("sub"));
    EXPECT_FALSE(dir.write_card("../card.bin", simbench::new_card(kUid, false)));
    EXPECT_FALSE(std::filesystem::exists(temp.path().parent_path() / "card.bin"));
}

TEST_F(BenchDirectory, TheLockExcludesASecondHolder) {
    std::atomic<bool> second_held{false};
    std::thread second;
    {
        const BenchDir::Lock first(dir);
        ASSERT_TRUE(first.held());
        second = std::thread([&] {
            const BenchDir::Lock lock(dir);
            second_held = lock.held();
        });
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
        simreader_reset();
        ::setenv("SIMREADER_DIR", bench.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("SIMREADER_DIR");
        simreader_reset();
    }

    TempDir temp;
    std::string bench = temp.file("bench");
};

TEST_F(ReaderOnBench, ADirectoryThatIsNotThereIsAReaderThatIsNot) {
    EXPECT_EQ(vendor_open_reader(1, 9600), SIMREADER_UNPLUGGED_HANDLE);
    std::uint8_t info[30] = {};
    EXPECT_EQ(vendor_query_info(SIMREADER_FIRST_HANDLE, info), SIMREADER_BENCH_FAILED);
    EXPECT_FALSE(std::filesystem::exists(bench));
}

TEST_F(ReaderOnBench, ACardSwappedBetweenCallsStartsIdleAndKeepsItsOwnImage) {
    std::filesystem::create_directory(bench);
    const BenchDir dir(bench);
    const Blocks first = simbench::new_card(kUid, false);
    const Blocks second = simbench::new_card({0xAA, 0xBB, 0xCC, 0xDD}, false);
    ASSERT_TRUE(dir.write_card("first.bin", first) && dir.write_card("second.bin", second));
    ASSERT_TRUE(dir.place("first.bin"));
    const std::int32_t handle = vendor_open_reader(1, 9600);
    std::uint32_t scratch = 0;
    std::uint32_t serial = 0;
    ASSERT_EQ(vendor_request_card(handle, 1, &scratch), 0);
    ASSERT_EQ(vendor_resolve_serial(handle, 0, &serial), 0);
    ASSERT_EQ(vendor_select_card(handle, serial, &scratch), 0);
    ASSERT_EQ(vendor_store_key(handle, 0, 1, tagwell::kTransportKey.data()), 0);
    ASSERT_EQ(vendor_authenticate(handle, 0, 1), 0);
    // Another process puts the second card on the reader: it was never selected.
    ASSERT_TRUE(dir.place("second.bin"));
    const tagwell::Block data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(vendor_write_block(handle, 4, data.data()), SIMREADER_ACCESS_DENIED);
    EXPECT_EQ(vendor_authenticate(handle, 0, 1), SIMREADER_NO_CARD);
    EXPECT_EQ(dir.read_card("first.bin"), first);
    EXPECT_EQ(dir.read_card("second.bin"), second);
    // The key stored on the first card's watch stays in the reader's key store.
    EXPECT_EQ(dir.keys()[0][1], tagwell::kTransportKey);
    EXPECT_EQ(vendor_close_reader(handle), 0);
}

}  // namespace
