// Sectors and blocks at and beyond their ranges, at the card reader library's operations: a
// clear result, exactly the vendor calls the library makes for the argument's low 8 bits (so
// never a block of another sector), no byte read past the caller's key or data (heap buffers of
// exactly their size) and nothing written outside the caller's output.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "reader/reader_connection.h"
#include "reader/tagwell.h"
#include "sim/reader/simreader_control.h"
#include "tests/support/leak_checks.h"
#include "tests/support/message_capture.h"
#include "tests/support/param_name.h"

namespace {

using test_support::Bytes;
using test_support::GuardedBuffer;

const Bytes kTransportKey(6, 0xFF);

// The logged vendor calls as text: the handle of this operation's open is "h", the handle
// stored before it "prev".
std::vector<std::string> calls_made(std::int32_t prev) {
    std::vector<std::string> out;
    // While this is empty it equals no argument, so a handle passed before the first open can show
    // only as prev or as a plain number.
    std::optional<std::int32_t> h;  // none before this operation's first open
    for (int i = 0; i < simreader_log_size(); ++i) {
        simreader_call c{};
        simreader_log_entry(i, &c);
        std::string text = std::to_string(c.ordinal) + "(";
        for (int a = 0; a < c.arg_count; ++a) {
            // Call 3 is the open, so its first argument is not a handle; in the other calls the
            // first argument is treated as one. h is compared before prev, so if the open returns
            // the stored number again, later calls still show h.
            const bool handle = c.ordinal != 3 && a == 0;
            text += a > 0 ? "," : "";
            if (handle && c.args[a] == h) {
                text += "h";
            } else if (handle && c.args[a] == prev) {
                text += "prev";
            } else {
                text += std::to_string(c.args[a]);
            }
        }
        out.push_back(text + ")");
        if (c.ordinal == 3) {
            // The open's status is the new handle. A second open replaces it, so h means the
            // latest open at each point in the log.
            h = c.status;
        }
    }
    return out;
}

struct ReaderEdge {
    const char* what;
    std::function<int(std::uint8_t* out)> call;
    int result;
    std::vector<std::string> calls;
};

void PrintTo(const ReaderEdge& c, std::ostream* os) {
    *os << c.what;
}

int load_key(int sector) {
    // A heap copy of exactly six bytes, so reading a seventh would leave the allocation.
    const Bytes key = kTransportKey;
    return RFLoadKey(0, 0, sector, key.data());
}
int change_key_a(int sector) {
    const Bytes key = kTransportKey;  // the same key again, so the card stays usable
    return RFChangePassA(0, sector, key.data(), 0);
}
int write_block(int block) {
    const Bytes data(16, 0x5A);
    return RFWriteChar(0, block, data.data(), 0);
}

const std::vector<std::string> kGuidPart{"4(prev)", "3(1,9600)", "28(h)",          "29(h,5)",
                                         "6(h,1)",  "8(h,0)",    "7(h,305419896)", "4(h)"};

// Puts the calls of the search in front of the operation's own. own is a copy, so the caller's
// list stays as it was; it must not be empty, because its first element is rewritten.
std::vector<std::string> with_guid_part(std::vector<std::string> own) {
    std::vector<std::string> all = kGuidPart;
    own.front() = "4(h)";  // the search's handle is the one stored when the second open comes
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

// Reads and writes reduce the block differently. A read divides the full number by 4 for the
// sector and cuts only the block it sends: 256 is sector 64, and -1 is sector 0 with block 255. A
// write cuts to eight bits first: -1 is 255 in sector 63, 263 is 7 in sector 1. A key change cuts
// the sector first, so 256 is 0 and writes block 3. Sector 64 would lead to block 259, which is 3
// again in eight bits, so the rows from 64 up expect result 1 and no write.
std::vector<ReaderEdge> reader_edges() {
    using V = std::vector<std::string>;
    const V no_write{"4(prev)", "3(1,9600)", "28(h)", "4(h)"};
    return {
        {"load key sector 64", [](auto) { return load_key(64); }, 0,
         with_guid_part({"4(prev)", "3(1,9600)", "28(h)", "9(h,0,64)", "4(h)"})},
        {"load key sector 255", [](auto) { return load_key(255); }, 0,
         with_guid_part({"4(prev)", "3(1,9600)", "28(h)", "9(h,0,255)", "4(h)"})},
        {"load key sector 256 is 0", [](auto) { return load_key(256); }, 0,
         with_guid_part({"4(prev)", "3(1,9600)", "28(h)", "9(h,0,0)", "4(h)"})},
        {"load key sector -1 is 255", [](auto) { return load_key(-1); }, 0,
         with_guid_part({"4(prev)", "3(1,9600)", "28(h)", "9(h,0,255)", "4(h)"})},
        {"change key A sector 64 writes nothing", [](auto) { return change_key_a(64); }, 1,
         no_write},
        {"change key A sector 255 writes nothing", [](auto) { return change_key_a(255); }, 1,
         no_write},
        {"change key A sector 256 is sector 0", [](auto) { return change_key_a(256); }, 0,
         V{"4(prev)", "3(1,9600)", "28(h)", "11(h,0,0)", "19(h,3)", "4(h)"}},
        {"change key A sector -1 writes nothing", [](auto) { return change_key_a(-1); }, 1,
         no_write},
        {"read block -1: sector 0, block 255",
         [](std::uint8_t* o) { return RFReadChar(0, -1, o, 0); }, 1,
         V{"4(prev)", "3(1,9600)", "28(h)", "11(h,0,0)", "17(h,255)", "4(h)"}},
        {"read block 256: sector 64", [](std::uint8_t* o) { return RFReadChar(0, 256, o, 0); }, 1,
         V{"4(prev)", "3(1,9600)", "28(h)", "11(h,0,64)", "4(h)"}},
        {"read block 263: sector 65", [](std::uint8_t* o) { return RFReadChar(0, 263, o, 0); }, 1,
         V{"4(prev)", "3(1,9600)", "28(h)", "11(h,0,65)", "4(h)"}},
        {"read block 7", [](std::uint8_t* o) { return RFReadChar(0, 7, o, 0); }, 0,
         V{"4(prev)", "3(1,9600)", "28(h)", "11(h,0,1)", "17(h,7)", "4(h)"}},
        {"write block -1 is 255: sector 63", [](auto) { return write_block(-1); }, 1,
         V{"4(prev)", "3(1,9600)", "28(h)", "11(h,0,63)", "4(h)"}},
        {"write block 256 is 0", [](auto) { return write_block(256); }, 1,
         V{"4(prev)", "3(1,9600)", "28(h)", "11(h,0,0)", "19(h,0)", "4(h)"}},
        {"write block 263 is 7", [](auto) { return write_block(263); }, 0,
         V{"4(prev)", "3(1,9600)", "28(h)", "11(h,0,1)", "19(h,7)", "4(h)"}},
    };
}

class ReaderBadArguments : public testing::TestWithParam<ReaderEdge> {
  protected:
    // The keys are loaded before the log and messages are cleared, so what the test compares comes
    // from its own call alone.
    void SetUp() override {
        simreader_reset();
        // Read with the lowest byte first, this is 0x12345678, or 305419896, the number kGuidPart
        // expects in call 7.
        const unsigned char uid[4] = {0x78, 0x56, 0x34, 0x12};
        simreader_insert_card(uid, 0);
        tagwell::reader_handle() = 0;
        // These are the sectors below 64 that the cases hand to call 11. If a load fails, SetUp
        // ends there and GoogleTest skips the test body.
        for (const int sector : {0, 1, 63}) {
            ASSERT_EQ(load_key(sector), 0);
        }
        simreader_clear_log();
        shown_.clear();
    }
    test_support::MessageCapture shown_;
};

TEST_P(ReaderBadArguments, ClearResultAndOnlyTheCallsOfTheLowBits) {
    const ReaderEdge& c = GetParam();
    // Must be read before the call, whose own open replaces the stored handle.
    const std::int32_t prev = tagwell::reader_handle();
    GuardedBuffer out(16);
    EXPECT_EQ(c.call(out.data()), c.result);
    EXPECT_EQ(calls_made(prev), c.calls);
    // Here 0 is success, the reverse of the controller library's results: a success may fill the
    // 16 bytes, a failure must leave them unchanged.
    EXPECT_TRUE(c.result == 0 ? out.guards_intact() : out.untouched());
    EXPECT_TRUE(shown_.messages().empty()) << "an argument the library passes on shows no message";
    EXPECT_EQ(simreader_connection(nullptr), 0) << "the reader was left open";
}

INSTANTIATE_TEST_SUITE_P(Edges, ReaderBadArguments, testing::ValuesIn(reader_edges()),
                         test_support::NameFromWhat{});

}  // namespace
