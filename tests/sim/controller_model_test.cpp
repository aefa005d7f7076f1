#include "sim/controller/controller_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "controller/command_table.h"
#include "tests/support/controller_wire.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/param_name.h"

namespace {

using sim::Bytes;
using sim::ControllerModel;
using test_support::bytes;
using test_support::join;

// One command sent to the model and the reply payload it must give (nothing for no reply).
struct Step {
    std::uint8_t code;
    Bytes payload;
    // nullopt means the model stays silent, which is not equal to a reply with an empty payload.
    std::optional<Bytes> reply;
};

struct Script {
    const char* what;
    std::vector<Step> steps;  // run in order on a freshly seeded model
};

// The 19-byte record reply: 00, index, status, the record, the sum of its bytes.
Bytes record_reply(std::uint16_t index, std::uint8_t status, std::optional<std::size_t> seed) {
    // The index goes high byte first: 0x1234 becomes 12 34. The status sits at byte 3, behind the
    // index, not at byte 0 as in the one-byte replies.
    Bytes r{0x00, static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index), status};
    // Without a seed the record part is a value-initialised Record, the form expected when the
    // index has no record or the request was refused.
    const sim::Record rec = seed ? ControllerModel::make_record(*seed) : sim::Record{};
    r.insert(r.end(), rec.begin(), rec.end());
    std::uint8_t sum = 0;
    for (std::uint8_t b : rec) {
        // The cast keeps the sum modulo 256, so it fits the single byte that closes the reply.
        sum = static_cast<std::uint8_t>(sum + b);
    }
    r.push_back(sum);
    return r;
}

// 0x36 of the freshly seeded model: five records with 3000 cents of fees, no list entries.
const Bytes kFreshCounters = bytes("00 00 05 00 00 0B B8 00 00 00 00");
// 0x35 of the fresh model: 5 records, no list, rate 10, date 24-03-01, the start clock,
// initialised, every setting zero.
const Bytes kFreshStatus =
    bytes("00 00 05 00 00 0A 18 03 01 18 03 01 08 00 00 05 10 00 00 00 00 00");

// Overwrites bytes of the 22-byte status in place. The copy does not grow the vector, so at plus
// the number of values must not exceed 22; the longest use, five values at 17, ends exactly there.
// Byte 16 packs several flags: 10 is initialised, 0x48 adds 01, and 0x44, 0x53 and 0xE0 together
// add 0E, giving 1E. The mode of 0xE8 starts at bit 5, so mode 2 adds 40 and gives 50.
Bytes status_with(std::size_t at, const Bytes& values) {
    Bytes s = kFreshStatus;
    std::copy(values.begin(), values.end(), s.begin() + static_cast<long>(at));
    return s;
}

// One-byte replies holding just the status. Longer replies carry the same codes inside their full
// length: a 0x36 request of the wrong length is answered with 03 followed by ten zero bytes.
const Bytes kOk = bytes("00");
const Bytes kNotFound = bytes("01");
const Bytes kBadLength = bytes("03");
const Bytes kBadValue = bytes("04");

// List entries are four bytes long. In the payloads of 0x51 and 0x52 each one follows a byte of
// its own (01, 02), so two entries take ten bytes, and the three bytes 01 12 34 are refused as a
// bad length.
const Bytes kEntryA = bytes("12 34 56 78");
const Bytes kEntryB = bytes("DE AD BE EF");
const Bytes kEntryC = bytes("00 00 00 01");

// The steps cover every one of the 26 codes; effects are seen through later replies.
const Script kScripts[] = {
    {"0x36 counts records, fees and list entries", {{0x36, {}, kFreshCounters}}},
    {"0x32 returns a record by index",
     {{0x32, bytes("00 00 00"), record_reply(0, 0, 0)},
      {0x32, bytes("00 00 04"), record_reply(4, 0, 4)},
      {0x32, bytes("00 00 05"), record_reply(5, 1, std::nullopt)},
      {0x32, bytes("00 12 34"), record_reply(0x1234, 1, std::nullopt)}}},
    {"0x33 returns the most recent record",
     {{0x33, {}, record_reply(4, 0, 4)},
      {0x38, bytes("00 00 00"), kOk},
      {0x33, {}, record_reply(0, 1, std::nullopt)}}},
    {"0x4A deletes by index and the later records move up",
     {{0x4A, bytes("00 00 01 00 00"), kOk},
      {0x32, bytes("00 00 01"), record_reply(1, 0, 2)},
      {0x36, {}, bytes("00 00 04 00 00 0B B8 00 00 00 00")},
      {0x4A, bytes("00 00 09 00 00"), kNotFound}}},
    {"0x38 deletes every record; the fee total stays",
     {{0x38, bytes("00 00 00"), kOk}, {0x36, {}, bytes("00 00 00 00 00 0B B8 00 00 00 00")}}},
    {"0x51 adds list entries once each",
     {{0x51, join(bytes("01"), kEntryA, bytes("02"), kEntryB), kOk},
      {0x36, {}, bytes("00 00 05 00 00 0B B8 00 00 00 02")},
      {0x51, join(bytes("01"), kEntryB, bytes("02"), kEntryC), kOk},
      {0x36, {}, bytes("00 00 05 00 00 0B B8 00 00 00 03")},
      {0x51, {}, kOk},
      {0x51, bytes("01 12 34"), kBadLength}}},
    {"0x52 deletes list entries",
     {{0x51, join(bytes("01"), kEntryA, bytes("02"), kEntryB), kOk},
      {0x52, join(bytes("01"), kEntryA), kOk},
      {0x36, {}, bytes("00 00 05 00 00 0B B8 00 00 00 01")},
      {0x52, join(bytes("01"), kEntryA, bytes("02"), kEntryB), kNotFound},
      {0x36, {}, kFreshCounters}}},
    {"0x54 clears the list",
     {{0x51, join(bytes("01"), kEntryA, bytes("02"), kEntryB), kOk},
      {0x54, bytes("00 00 00"), kOk},
      {0x36, {}, kFreshCounters}}},
    {"0x43 sets the clock that 0x34 reads",
     {{0x34, {}, bytes("00 18 03 01 08 00 00 05")},
      {0x43, bytes("00 19 0C 1F 17 3B 3A 02"), kOk},
      {0x34, {}, bytes("00 19 0C 1F 17 3B 3A 02")},
      {0x43, bytes("00 19 0C"), kBadLength}}},
    {"0x49 erases records, list and fee total",
     {{0x51, join(bytes("01"), kEntryA), kOk},
      {0x49, bytes("00 00 00"), kOk},
      {0x36, {}, bytes("00 00 00 00 00 00 00 00 00 00 00")},
      {0x33, {}, record_reply(0, 1, std::nullopt)}}},
    {"0xF2 de-initialises and 0xF1 initialises again",
     {{0xF2, bytes("00 00 00"), kOk},
      {0x35, {}, status_with(16, bytes("00"))},
      {0xF1, {}, kOk},
      {0x35, {}, kFreshStatus}}},
    {"0x35 reports the fresh state", {{0x35, {}, kFreshStatus}}},
    {"0x46 sets the date in range only",
     {{0x46, bytes("00 63 0C 1F"), kOk},
      {0x35, {}, status_with(6, bytes("63 0C 1F"))},
      {0x46, bytes("00 64 01 01"), kBadValue},
      {0x46, bytes("00 01 0D 01"), kBadValue},
      {0x46, bytes("00 01 01 00"), kBadValue},
      {0x35, {}, status_with(6, bytes("63 0C 1F"))}}},
    {"0x4C sets a rate other than 0",
     {{0x4C, bytes("00 05"), kOk},
      {0x4C, bytes("00 00"), kBadValue},
      {0x35, {}, status_with(5, bytes("05"))}}},
    {"0x4B, 0x47, 0x56, 0x57 set their values",
     {{0x4B, bytes("00 2A"), kOk},
      {0x47, bytes("00 AB CD"), kOk},
      {0x56, bytes("00 56"), kOk},
      {0x57, bytes("00 57"), kOk},
      {0x35, {}, status_with(17, bytes("2A AB CD 56 57"))}}},
    {"0x48 replies with the flag it set",
     {{0x48, bytes("00 01"), bytes("00 01")},
      {0x35, {}, status_with(16, bytes("11"))},
      {0x48, bytes("00 00"), bytes("00 00")}}},
    {"0x44, 0x53 and 0xE0 set flags; 0xE0 gives no reply",
     {{0x44, bytes("00 01"), kOk},
      {0x53, bytes("00 01"), kOk},
      {0xE0, bytes("00 01"), std::nullopt},
      {0x35, {}, status_with(16, bytes("1E"))}}},
    {"0xE8 sets modes 0 to 3",
     {{0xE8, bytes("00 02"), kOk},
      {0xE8, bytes("00 07"), kBadValue},
      {0x35, {}, status_with(16, bytes("50"))}}},
    {"0xF7 restores the settings and nothing else",
     {{0x4B, bytes("00 2A"), kOk},
      {0x48, bytes("00 01"), bytes("00 01")},
      {0x4C, bytes("00 05"), kOk},
      {0xF7, bytes("00"), kOk},
      {0x35, {}, status_with(5, bytes("05"))}}},
    {"a payload of the wrong length changes nothing",
     {{0x38, bytes("00 00"), kBadLength},
      {0x36, bytes("00"), bytes("03 00 00 00 00 00 00 00 00 00 00")},
      {0x32, bytes("00 01"), record_reply(0, 3, std::nullopt)},
      {0x36, {}, kFreshCounters}}},
    {"an unknown code gets no reply", {{0x99, {}, std::nullopt}, {0x00, {}, std::nullopt}}},
};

class ControllerModelScript : public ::testing::TestWithParam<Script> {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Script.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Script& s, std::ostream* os) {
    *os << s.what;
}

TEST_P(ControllerModelScript, RepliesAndEffects) {
    // One model serves the whole script, so state carries over from step to step. The check below
    // does not stop the loop, so one wrong step can make later ones fail too; read the first
    // failure first.
    ControllerModel model;
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        EXPECT_EQ(model.handle(step.code, step.payload), step.reply)
            << "step " << i << ", code 0x" << std::hex << int{step.code};
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ControllerModelScript, ::testing::ValuesIn(kScripts),
                         test_support::NameFromWhat{});

// Every code of the command table gets a reply of the controller's length from the model (the
// write-only command none), the length its wire scenario's literal reply carries, and a
// payload built by the row is not refused as the wrong length.
TEST(ControllerModel, AnswersEveryCommandOfTheTableAtItsLength) {
    for (const ventrix::CommandRow& row : ventrix::all_commands()) {
        const std::size_t length = controller_test::literal_reply_length(row.id);
        ControllerModel model;
        std::uint8_t buffer[ventrix::kPayloadBufferSize] = {};
        const std::uint8_t entries[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const ventrix::CommandArgs args{2, 24, 3, 1, entries};
        const std::size_t n = ventrix::build_payload(*row.request, args, buffer);
        const std::optional<Bytes> reply = model.handle(row.code, {buffer, n});
        if (length == 0) {
            EXPECT_FALSE(reply) << row.name;
            continue;
        }
        ASSERT_TRUE(reply) << row.name;
        EXPECT_EQ(reply->size(), length) << row.name;
        EXPECT_NE((*reply)[row.status_at], 0x03)
            << row.name << ": the library's payload was refused";
    }
}

TEST(ControllerModel, SeedsTheSameRecordsEveryTime) {
    const ControllerModel a(40);
    ControllerModel b;
    // b is erased before the reset, so equal records and fees show that the result depends on the
    // count passed and not on what the model held earlier.
    b.handle(0x49, bytes("00 00 00"));
    b.reset(40);
    EXPECT_EQ(a.records(), b.records());
    EXPECT_EQ(a.fee_total(), b.fee_total());
    ASSERT_EQ(a.records().size(), 40U);
    // Guards against a seed that is ignored: identical records throughout would still pass the
    // comparisons above.
    EXPECT_NE(a.records()[0], a.records()[1]);
}

TEST(ControllerModel, StopsAddingAtCapacity) {
    // Asking for ten records too many is not an error; the model stops at its capacity. From then
    // on add_record reports false.
    ControllerModel model(ControllerModel::kRecordCapacity + 10);
    EXPECT_EQ(model.records().size(), ControllerModel::kRecordCapacity);
    EXPECT_FALSE(model.add_record(ControllerModel::make_record(0)));
}

}  // namespace
