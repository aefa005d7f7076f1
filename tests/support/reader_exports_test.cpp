// The six exports against the simulated reader: the vendor calls each makes, the connection
// rules, the messages, the buffers, and a whole session as a host runs it. The same tests run
// natively and against the shipped DLLs under Wine (see binding.h).
#include <gtest/gtest.h>

#include "tests/support/param_name.h"

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reader/arithmetic_cases.h"
#include "tests/support/bytes.h"
#include "tests/support/reader_binding.h"
#include "tests/support/trace_file.h"

namespace reader_test {
namespace {

using platform::MessageId;
using test_support::Bytes;

// The card's serial in both forms the tests need: the bytes RFGetGuid hands back, and the integer
// the select call (ordinal 7) takes as its argument. Both must change together.
constexpr std::array<unsigned char, 4> kUid{0x12, 0x34, 0x56, 0x78};
constexpr int kSerial = 0x78563412;  // UID byte 0 lowest
// Each open on a reset reader hands out the next handle, so these number the connections of a
// test. Loading a key takes two of them, kH1 for its card search and kH2 for the key store, so an
// export called after it closes kH2 and runs on kH3.
constexpr int kH1 = SIMREADER_FIRST_HANDLE;
constexpr int kH2 = kH1 + 1;
constexpr int kH3 = kH1 + 2;
// Ordinals by which the reader's log identifies a vendor call. The others stand as plain numbers
// in the tables: 29 prepares the search, 6 requests, 8 resolves, 7 selects, 9 stores a key, 11
// authenticates, 17 reads a block and 19 writes one.
constexpr int kOpen = 3;
constexpr int kClose = 4;
constexpr int kInfo = 28;
// The key A that opens a newly inserted card; tests that need an authenticated sector load this
// one first.
constexpr unsigned char kTransport[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr unsigned char kNewKey[6] = {0x4B, 0x31, 0x32, 0x33, 0x34, 0x35};
constexpr int kIgnored = 0x5A5A;  // passed wherever an argument is ignored

// Failure reports show a table case by its description.
template <typename Case>
requires requires(const Case& c) {
    // The constraint keeps this template away from types without a `what`, which googletest goes
    // on printing in its own way.
    c.what;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

// An expected vendor call. Only the ordinal and the integer arguments are compared; status,
// pointers and data bytes need checks of their own.
struct Call {
    int ordinal;
    std::vector<int> args;
};

// Renders one call as text, so that a whole sequence compares as one string and a mismatch shows
// both sequences in full. Ordinal 3 with 1 and 9600 becomes "3(1,9600) ", and a call without
// arguments "3() ". The trailing space separates it from the next call.
std::string describe(int ordinal, const int* args, int count) {
    std::string s = std::to_string(ordinal);
    for (int i = 0; i < count; ++i) {
        s += i == 0 ? "(" : ",";
        s += std::to_string(args[i]);
    }
    s += count == 0 ? "() " : ") ";
    return s;
}

// Must go through the same formatter as Exports::calls(), since the two strings are compared
// character by character.
std::string describe(const std::vector<Call>& calls) {
    std::string s;
    for (const Call& c : calls) {
        s += describe(c.ordinal, c.args.data(), static_cast<int>(c.args.size()));
    }
    return s;
}

// Copies the range, so that raw buffers are compared by content and not by address. The pointer
// must have n readable bytes behind it.
Bytes bytes(const unsigned char* p, std::size_t n) {
    return {p, p + n};
}

// Buffers an export writes to, filled with a value no call produces.
struct Buffers {
    // A newly built Buffers also serves as the expected value for "not written": tests compare a
    // buffer with Buffers().serial or Buffers().block to prove that an export left it alone.
    Buffers() {
        serial.fill(0xAA);
        block.fill(0xAA);
        info.fill(0xAA);
    }
    std::array<unsigned char, 4> serial{};
    std::array<unsigned char, 16> block{};
    std::array<unsigned char, 64> info{};
};

// Base of all the tests here. googletest builds a new object for each test, so each gets its own
// binding, while the library's stored handle may still come from an earlier test in the same
// process.
class Exports : public ::testing::Test {
  public:
    void SetUp() override {
        binding_ = make_binding();
        // A fatal failure in SetUp keeps the test body from running, so tw() and sim() are not
        // reached with a null binding.
        ASSERT_NE(binding_, nullptr);
        sim().reset();
    }

    const TagwellApi& tw() const { return binding_->tagwell; }
    const SimApi& sim() const { return binding_->sim; }
    // Taking the messages empties the list. A test that needs them twice must keep the returned
    // vector.
    std::vector<MessageId> messages() { return binding_->take_messages(); }

    // Tests that expect the stored handle of a freshly loaded library.
    bool fresh() const { return binding_->freshly_loaded(); }

    // The second argument picks the kind of card; the 4K test passes 1 instead of 0.
    void insert_card() const { sim().insert_card(kUid.data(), 0); }
    // Returns the export's result unchecked, so that a test can also expect a failure. The call
    // runs a card search before it stores the key, which shows in the log and in the handle
    // numbers.
    int load_key(int sector, const unsigned char* key) const {
        return tw().load_key(kIgnored, kIgnored, sector, key);
    }
    // Forgets the log and the messages of a test's preparation.
    void prepared() {
        // After this, log().at(0) and first() refer to the export under test. The card, the stored
        // keys, the library's handle and the reader's handle count stay as the preparation left
        // them.
        sim().clear_log();
        messages();
    }

    // Returns a snapshot in call order, index 0 being the oldest. Calls made afterwards do not
    // appear in it, so tests fetch it again after each export.
    std::vector<simreader_call> log() const {
        std::vector<simreader_call> out(static_cast<std::size_t>(sim().log_size()));
        for (std::size_t i = 0; i < out.size(); ++i) {
            sim().log_entry(static_cast<int>(i), &out[i]);
        }
        return out;
    }
    // The log in the form describe() gives the expected calls.
    std::string calls() const {
        std::string s;
        for (const simreader_call& c : log()) {
            s += describe(c.ordinal, c.args, c.arg_count);
        }
        return s;
    }
    // The first logged call of ordinal, or a zeroed entry (ordinal 0) when there is none.
    simreader_call first(int ordinal) const {
        for (const simreader_call& c : log()) {
            if (c.ordinal == ordinal) {
                return c;
            }
        }
        return {};
    }

    // Owns what tw() and sim() refer to, so a reference taken from them must not outlive the test.
    std::unique_ptr<Binding> binding_;
};

// --- the vendor calls of each export ---

struct SequenceCase {
    const char* what;
    bool (*prepare)(const Exports&);  // leaves the key a case needs stored
    // Runs the one export of the case. The table's lambdas capture nothing, which lets them
    // convert to this plain function pointer; whatever they need comes in as arguments.
    int (*act)(const TagwellApi&, Buffers&);
    std::vector<Call> calls;  // with a freshly loaded library over a reset reader
};

// Holds the preparation steps the table names. A step returns false when its key could not be
// stored, and the test then stops before the export runs.
class ExportSequence : public Exports, public ::testing::WithParamInterface<SequenceCase> {
  public:
    static bool nothing(const Exports&) { return true; }
    static bool key_for_sector_1(const Exports& e) { return e.load_key(1, kTransport) == 0; }
    static bool key_for_sector_2(const Exports& e) { return e.load_key(2, kTransport) == 0; }
};

// A complete card search on the first connection. It opens with a close of handle 0, the stored
// handle of a newly loaded library, then opens and probes with kInfo before the search proper.
// RFLoadKey starts with the same calls, so both cases share the list.
const std::vector<Call> kSearchH1{{kClose, {0}},       {kOpen, {1, 9600}}, {kInfo, {kH1}},
                                  {29, {kH1, 5}},      {6, {kH1, 1}},      {8, {kH1, 0}},
                                  {7, {kH1, kSerial}}, {kClose, {kH1}}};

// Takes the first list by value, so the shared kSearchH1 is extended as a copy and stays
// unchanged.
std::vector<Call> join(std::vector<Call> a, const std::vector<Call>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportSequence,
    ::testing::Values(
        SequenceCase{"RFGetGuid", &ExportSequence::nothing,
                     [](const TagwellApi& api, Buffers& buf) {
                         return api.get_guid(kIgnored, buf.serial.data());
                     },
                     kSearchH1},
        SequenceCase{"RFLoadKey", &ExportSequence::nothing,
                     [](const TagwellApi& api, Buffers&) {
                         // Only the low byte of the sector reaches the reader: 0x105 arrives at
                         // the key store as 5. The store runs on a second connection, whose
                         // leading close names kH1 again although the search has already closed
                         // it.
                         return api.load_key(kIgnored, kIgnored, 0x105, kTransport);
                     },
                     join(kSearchH1, {{kClose, {kH1}},
                                      {kOpen, {1, 9600}},
                                      {kInfo, {kH2}},
                                      {9, {kH2, 0, 5}},
                                      {kClose, {kH2}}})},
        SequenceCase{"RFChangePassA",
                     &ExportSequence::key_for_sector_2,
                     [](const TagwellApi& api, Buffers&) {
                         // The key of sector 2 lies in its last block, 2 * 4 + 3 = 11, which is
                         // the block the write must name.
                         return api.change_pass_a(kIgnored, 2, kNewKey, kIgnored);
                     },
                     {{kClose, {kH2}},
                      {kOpen, {1, 9600}},
                      {kInfo, {kH3}},
                      {11, {kH3, 0, 2}},
                      {19, {kH3, 11}},
                      {kClose, {kH3}}}},
        SequenceCase{"RFReadChar",
                     &ExportSequence::key_for_sector_1,
                     [](const TagwellApi& api, Buffers& buf) {
                         // Block 7 belongs to sector 7 / 4 = 1, hence the key prepared for sector
                         // 1.
                         return api.read_char(kIgnored, 7, buf.block.data(), kIgnored);
                     },
                     {{kClose, {kH2}},
                      {kOpen, {1, 9600}},
                      {kInfo, {kH3}},
                      {11, {kH3, 0, 1}},
                      {17, {kH3, 7}},
                      {kClose, {kH3}}}},
        SequenceCase{"RFWriteChar",
                     &ExportSequence::key_for_sector_1,
                     [](const TagwellApi& api, Buffers& buf) {
                         // The block number is cut to its low byte before the sector is worked
                         // out: 263 is 0x107, so the reader sees block 7 and sector 1, not sector
                         // 65.
                         return api.write_char(kIgnored, 263, buf.block.data(), kIgnored);
                     },
                     {{kClose, {kH2}},
                      {kOpen, {1, 9600}},
                      {kInfo, {kH3}},
                      {11, {kH3, 0, 1}},
                      {19, {kH3, 7}},
                      {kClose, {kH3}}}},
        SequenceCase{
            "RFGetInfor",
            &ExportSequence::nothing,
            [](const TagwellApi& api, Buffers& buf) {
                // kInfo is expected twice: first the probe that follows every open, then the query
                // the export was called for.
                return api.get_infor(kIgnored, buf.info.data());
            },
            {{kClose, {0}}, {kOpen, {1, 9600}}, {kInfo, {kH1}}, {kInfo, {kH1}}, {kClose, {kH1}}}}),
    test_support::NameFromWhat{});

TEST_P(ExportSequence, VendorCallsInOrderWithTheirArguments) {
    // The expected lists name handle 0 or count handles from the first one, which fits only a
    // library that has not connected yet.
    if (!fresh()) {
        GTEST_SKIP() << "needs a freshly loaded library";
    }
    insert_card();
    ASSERT_TRUE(GetParam().prepare(*this));
    // Drops the calls of the key preparation from the log. Their handles remain used up, which is
    // why the prepared cases expect kH2 and kH3.
    prepared();
    Buffers buffers;
    EXPECT_EQ(GetParam().act(tw(), buffers), 0);
    EXPECT_EQ(calls(), describe(GetParam().calls));
    EXPECT_TRUE(messages().empty());
}

TEST_F(Exports, KeyAndTrailerBytesReachTheReader) {
    insert_card();
    ASSERT_EQ(load_key(2, kNewKey), 0);
    const simreader_call store = first(9);
    // The library passes the caller's key pointer on as it is, without a copy of its own.
    EXPECT_EQ(store.pointer, static_cast<const void*>(kNewKey));
    EXPECT_EQ(bytes(store.data, static_cast<std::size_t>(store.data_size)), bytes(kNewKey, 6));

    // The card still has its delivered key, so the new key stored above would not open sector 2.
    // The right one has to be loaded before the change.
    ASSERT_EQ(load_key(2, kTransport), 0);
    prepared();
    ASSERT_EQ(tw().change_pass_a(kIgnored, 2, kNewKey, kIgnored), 0);
    const simreader_call write = first(19);
    // A sector trailer is six bytes of key A, four access bytes and six bytes of key B.
    // RFChangePassA reads nothing before it writes, so the last ten bytes come from the library
    // and not from the card.
    EXPECT_EQ(bytes(write.data, static_cast<std::size_t>(write.data_size)),
              (Bytes{0x4B, 0x31, 0x32, 0x33, 0x34, 0x35, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF, 0xFF}));
}

TEST_F(Exports, ReadAndInformationGoStraightIntoTheCallersBuffer) {
    insert_card();
    ASSERT_EQ(load_key(0, kTransport), 0);
    prepared();
    Buffers b;
    ASSERT_EQ(tw().read_char(kIgnored, 0, b.block.data(), kIgnored), 0);
    EXPECT_EQ(first(17).pointer, b.block.data());
    // Block 0 starts with the serial and a check byte, the XOR of the four serial bytes: 0x12 ^
    // 0x34 ^ 0x56 ^ 0x78 = 0x08.
    EXPECT_EQ(bytes(b.block.data(), 5), (Bytes{0x12, 0x34, 0x56, 0x78, 0x12 ^ 0x34 ^ 0x56 ^ 0x78}));

    prepared();
    ASSERT_EQ(tw().get_infor(kIgnored, b.info.data()), 0);
    const auto entries = log();
    // Close, open, probe, information, close. The indexes below rely on this order.
    ASSERT_EQ(entries.size(), 5U);
    EXPECT_NE(entries[2].pointer, b.info.data());  // the library's own probe buffer
    EXPECT_EQ(entries[3].pointer, b.info.data());
    const std::string text = "SIMREADER 1.0";
    // The comparison includes the terminating zero: 13 characters and the zero make 14 bytes, so
    // index 14 is the first one that must still hold the fill value.
    EXPECT_EQ(bytes(b.info.data(), text.size() + 1),
              bytes(reinterpret_cast<const unsigned char*>(text.c_str()), text.size() + 1));
    EXPECT_EQ(b.info[text.size() + 1], 0xAA);  // nothing beyond what the reader wrote
}

// --- block and sector arithmetic, as the reader receives it ---

class ExportArithmetic : public Exports, public ::testing::WithParamInterface<ArithmeticCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, ExportArithmetic, ::testing::ValuesIn(kArithmeticCases),
                         test_support::NameFromWhat{});

// The authentication and the block call are answered with success whatever the card, so the
// numbers reach the log even for sectors no card has.
TEST_P(ExportArithmetic, SectorAuthenticatedAndBlockTouched) {
    const ArithmeticCase& c = GetParam();
    // Changing the key ends in a block write, so it shares ordinal 19 with RFWriteChar.
    const int block_call = c.op == Op::Read ? 17 : 19;
    sim().fail_next(11, 0);
    sim().fail_next(block_call, 0);
    Buffers b;
    int result = 0;
    switch (c.op) {
        case Op::Read:
            result = tw().read_char(kIgnored, c.number, b.block.data(), kIgnored);
            break;
        case Op::Write:
            result = tw().write_char(kIgnored, c.number, b.block.data(), kIgnored);
            break;
        case Op::ChangePassA:
            result = tw().change_pass_a(kIgnored, c.number, kNewKey, kIgnored);
            break;
    }
    // A negative sector in the table marks a number the export turns down by itself. It does so
    // only once connected, so the log holds close, open, probe and close, and no message appears.
    if (c.sector < 0) {
        // Opened and closed, nothing else.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(first(11).ordinal, 0);
        EXPECT_EQ(first(19).ordinal, 0);
        EXPECT_EQ(log().size(), 4U);
        EXPECT_EQ(log().back().ordinal, kClose);
        EXPECT_TRUE(messages().empty());
        return;
    }
    EXPECT_EQ(result, 0);
    // Authentication takes handle, key set and sector, so the sector is argument 2. The block
    // calls take the handle and then the block, which is argument 1.
    EXPECT_EQ(first(11).args[2], c.sector);
    EXPECT_EQ(first(block_call).args[1], c.block);
}

// --- the reader connection ---

TEST_F(Exports, FirstOpenClosesHandleZeroWithoutAMessage) {
    if (!fresh()) {
        GTEST_SKIP() << "needs a freshly loaded library";
    }
    Buffers b;
    EXPECT_EQ(tw().get_infor(kIgnored, b.info.data()), 0);
    const simreader_call close = log().at(0);
    EXPECT_EQ(close.ordinal, kClose);
    EXPECT_EQ(close.args[0], 0);
    // The reader refuses to close a handle it never gave out, and the export still succeeds: the
    // status of the leading close does not count.
    EXPECT_NE(close.status, 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Exports, FailedProbeLeavesItsConnectionForTheNextCallToClose) {
    insert_card();
    prepared();
    // The next kInfo call is the probe, so the open itself succeeds and a handle exists when the
    // export gives up.
    sim().fail_next(kInfo, 7);
    Buffers b;
    EXPECT_EQ(tw().get_guid(kIgnored, b.serial.data()), 1);
    EXPECT_EQ(messages(), std::vector<MessageId>{MessageId::ReaderConnectFailed});
    const auto failed = log();
    ASSERT_EQ(failed.size(), 3U);  // close, open, probe: no close after it
    // For an open, the logged status is the handle it returned.
    const int handle = failed[1].status;
    int open_handle = 0;
    EXPECT_EQ(sim().connection(&open_handle), 1);
    EXPECT_EQ(open_handle, handle);

    prepared();
    EXPECT_EQ(tw().get_infor(kIgnored, b.info.data()), 0);
    const simreader_call close = log().at(0);
    EXPECT_EQ(close.ordinal, kClose);
    EXPECT_EQ(close.args[0], handle);
    EXPECT_EQ(close.status, 0);  // it was still open
    // The export closed its own connection at the end, so neither the abandoned one nor the new
    // one is left open.
    EXPECT_EQ(sim().connection(nullptr), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Exports, NegativeHandleFailsEvenWhenTheProbeSucceeds) {
    prepared();
    // The library tests the handle's sign as well as the probe's status. It still keeps -5 as its
    // stored handle, and so the next export closes it.
    sim().set_open_handle(-5);
    Buffers b;
    EXPECT_EQ(tw().get_infor(kIgnored, b.info.data()), 1);
    EXPECT_EQ(messages(), std::vector<MessageId>{MessageId::ReaderConnectFailed});
    const auto entries = log();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[2].args[0], -5);
    EXPECT_EQ(entries[2].status, 0);
    EXPECT_EQ(tw().get_infor(kIgnored, b.info.data()), 0);
    // The log was not cleared in between. The failed call left entries 0 to 2, so entry 3 is the
    // leading close of the second call.
    EXPECT_EQ(log().at(3).args[0], -5);  // closed by the next call
    EXPECT_EQ(log().at(3).status, 0);
}

// handle_zero makes the reader hand out handle 0, close_fails makes the final close fail, and
// messages lists what must be shown, in order.
struct CloseCase {
    const char* what;
    bool handle_zero;
    bool close_fails;
    std::vector<MessageId> messages;
};

class ExportClose : public Exports, public ::testing::WithParamInterface<CloseCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportClose,
    ::testing::Values(CloseCase{"handle zero", true, false, {MessageId::ReaderNotInitialised}},
                      CloseCase{
                          "handle zero and close fails",
                          true,
                          true,
                          {MessageId::ReaderNotInitialised, MessageId::ReaderDisconnectFailed}},
                      CloseCase{"close fails", false, true, {MessageId::ReaderDisconnectFailed}}),
    test_support::NameFromWhat{});

TEST_P(ExportClose, MessagesOfTheCloseLeaveTheResultAlone) {
    const CloseCase& c = GetParam();
    if (c.handle_zero) {
        // Only a negative handle fails the open, so with 0 the export does its work. The message
        // comes from the close, which still passes handle 0 to the reader.
        sim().set_open_handle(0);
    }
    if (c.close_fails) {
        // RFGetInfor makes two close calls. Skipping one puts the failure on the second.
        sim().fail_call(kClose, 1, 9);  // the close at the end, not the one before the open
    }
    Buffers b;
    EXPECT_EQ(tw().get_infor(kIgnored, b.info.data()), 0);
    EXPECT_EQ(messages(), c.messages);
    const simreader_call close = log().back();
    EXPECT_EQ(close.ordinal, kClose);
    EXPECT_EQ(close.args[0], c.handle_zero ? 0 : log().at(1).status);
}

TEST_F(Exports, UnpluggedReaderFailsLoadKeyWithTwoMessages) {
    insert_card();
    sim().set_plugged(0);
    prepared();
    EXPECT_EQ(load_key(1, kTransport), 1);
    // One message comes from the card search inside RFLoadKey, the other from the open for the key
    // store: a failed search does not stop the key store from being tried.
    EXPECT_EQ(messages(), (std::vector<MessageId>{MessageId::ReaderConnectFailed,
                                                  MessageId::ReaderConnectFailed}));
    const auto entries = log();
    ASSERT_EQ(entries.size(), 6U);
    // Steps through the two attempts, each of them close, open and probe.
    for (std::size_t i = 0; i < entries.size(); i += 3) {
        EXPECT_EQ(entries[i].ordinal, kClose);
        EXPECT_EQ(entries[i + 1].ordinal, kOpen);
        EXPECT_EQ(entries[i + 1].status, SIMREADER_UNPLUGGED_HANDLE);
        EXPECT_EQ(entries[i + 2].ordinal, kInfo);
        EXPECT_EQ(entries[i + 2].args[0], SIMREADER_UNPLUGGED_HANDLE);
    }
}

// Every export on an unplugged reader: the connection message, 1, nothing beyond the open.
TEST_F(Exports, UnpluggedReaderFailsEveryExport) {
    sim().set_plugged(0);
    Buffers b;
    // A braced list is evaluated from left to right, so the exports run in the order written.
    // RFLoadKey is absent because it shows two messages and has its own test above.
    const std::array results{
        tw().get_guid(kIgnored, b.serial.data()),
        tw().change_pass_a(kIgnored, 1, kNewKey, kIgnored),
        tw().read_char(kIgnored, 4, b.block.data(), kIgnored),
        tw().write_char(kIgnored, 4, b.block.data(), kIgnored),
        tw().get_infor(kIgnored, b.info.data()),
    };
    for (const int r : results) {
        EXPECT_EQ(r, 1);
    }
    EXPECT_EQ(messages(), std::vector<MessageId>(results.size(), MessageId::ReaderConnectFailed));
    for (const simreader_call& c : log()) {
        EXPECT_TRUE(c.ordinal == kClose || c.ordinal == kOpen || c.ordinal == kInfo) << c.ordinal;
    }
    // Five exports with close, open and probe each make 15 entries. A failed open is not followed
    // by a closing call.
    EXPECT_EQ(log().size(), 3 * results.size());
    EXPECT_EQ(b.serial, Buffers().serial);
}

TEST_F(Exports, LoadKeyStoresTheKeyWithNoCardInTheField) {
    EXPECT_EQ(load_key(3, kNewKey), 0);
    // The search finds no card at the request call, yet the key is stored: keys go into the
    // reader, so no card is needed for it.
    EXPECT_EQ(first(6).status, SIMREADER_NO_CARD);
    EXPECT_EQ(first(9).status, 0);
    unsigned char stored[6] = {};
    ASSERT_EQ(sim().stored_key(SIMREADER_KEY_SET_A, 3, stored), 1);
    EXPECT_EQ(bytes(stored, 6), bytes(kNewKey, 6));
    EXPECT_TRUE(messages().empty());
}

// --- a vendor call that fails ---

enum class Export { GetGuid, LoadKey, ChangePassA, ReadChar, WriteChar, GetInfor };

struct FailureCase {
    const char* what;
    Export op;
    int ordinal;
    // Needed where an ordinal occurs more than once in an export. In RFGetInfor the first kInfo
    // call is the probe, so the information case skips one to hit the real query.
    int skip;    // calls of ordinal left to run first
    int status;  // what the reader answers
    int result;
};

class ExportFailure : public Exports, public ::testing::WithParamInterface<FailureCase> {};

// Rows with result 0 inject a status the library must not take for a failure. A status counts by
// its low 16 bits: 0x10000 and 0x20000 leave 0 and pass, while 0xFFFF leaves a non-zero value and
// fails. The preparation call, 29, may answer anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFailure,
    ::testing::Values(
        FailureCase{"search request", Export::GetGuid, 6, 0, SIMREADER_NO_CARD, 1},
        FailureCase{"search resolve", Export::GetGuid, 8, 0, SIMREADER_NO_CARD, 1},
        FailureCase{"search select", Export::GetGuid, 7, 0, SIMREADER_NO_CARD, 1},
        FailureCase{"preparation is not tested", Export::GetGuid, 29, 0, 3, 0},
        FailureCase{"only the low 16 bits of a status count", Export::GetGuid, 7, 0, 0x10000, 0},
        FailureCase{"negative 16-bit status", Export::GetGuid, 7, 0, 0xFFFF, 1},
        FailureCase{"key store", Export::LoadKey, 9, 0, 1, 1},
        FailureCase{"change authentication", Export::ChangePassA, 11, 0, 2, 1},
        FailureCase{"change write", Export::ChangePassA, 19, 0, 3, 1},
        FailureCase{"read authentication", Export::ReadChar, 11, 0, 2, 1},
        FailureCase{"read", Export::ReadChar, 17, 0, 3, 1},
        FailureCase{"write authentication", Export::WriteChar, 11, 0, 2, 1},
        FailureCase{"write", Export::WriteChar, 19, 0, 3, 1},
        FailureCase{"information", Export::GetInfor, kInfo, 1, 1, 1},
        FailureCase{"probe status above 16 bits", Export::GetInfor, kInfo, 0, 0x20000, 0}),
    test_support::NameFromWhat{});

TEST_P(ExportFailure, StopsAtTheFailedCallAndCloses) {
    const FailureCase& c = GetParam();
    insert_card();
    // The key is stored before the failure is set up, so that skip counts only the calls of the
    // export under test.
    ASSERT_EQ(load_key(1, kTransport), 0);
    prepared();
    sim().fail_call(c.ordinal, c.skip, c.status);
    Buffers b;
    int result = -1;
    switch (c.op) {
        case Export::GetGuid:
            result = tw().get_guid(kIgnored, b.serial.data());
            break;
        case Export::LoadKey:
            result = load_key(1, kTransport);
            break;
        case Export::ChangePassA:
            result = tw().change_pass_a(kIgnored, 1, kNewKey, kIgnored);
            break;
        case Export::ReadChar:
            result = tw().read_char(kIgnored, 5, b.block.data(), kIgnored);
            break;
        case Export::WriteChar:
            result = tw().write_char(kIgnored, 5, b.block.data(), kIgnored);
            break;
        case Export::GetInfor:
            result = tw().get_infor(kIgnored, b.info.data());
            break;
    }
    EXPECT_EQ(result, c.result);
    // Messages belong to connecting and disconnecting. A failed card or key call shows only in the
    // result.
    EXPECT_TRUE(messages().empty());
    const auto entries = log();
    // The checks below index the last two entries, so a shorter log has to end the test here.
    ASSERT_GE(entries.size(), 2U);
    EXPECT_EQ(entries.back().ordinal, kClose);
    EXPECT_EQ(entries.back().status, 0);
    if (c.result == 1) {
        // The entry before the final close must be the call that failed, which proves that nothing
        // was tried after it.
        EXPECT_EQ(entries[entries.size() - 2].ordinal, c.ordinal) << "calls went on after it";
    }
    // The serial is delivered only after a select that succeeded; the read buffer is the
    // reader's alone, and a refused read leaves it as it was.
    if (c.op == Export::GetGuid) {
        EXPECT_EQ(b.serial, c.result == 0 ? kUid : Buffers().serial);
    }
    if (c.op == Export::ReadChar) {
        // Both read cases are failures, so the fill value is expected in each.
        EXPECT_EQ(b.block, Buffers().block);
    }
}

// --- a whole session ---

TEST_F(Exports, HostSessionChangesKeyA) {
    insert_card();
    Buffers b;
    ASSERT_EQ(tw().get_guid(kIgnored, b.serial.data()), 0);
    EXPECT_EQ(b.serial, kUid);

    ASSERT_EQ(load_key(1, kTransport), 0);
    ASSERT_EQ(tw().read_char(kIgnored, 5, b.block.data(), kIgnored), 0);
    // Data blocks of a newly inserted card read as zeros.
    EXPECT_EQ(b.block, decltype(b.block){});
    const std::array<unsigned char, 16> data{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                                             0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x01};
    ASSERT_EQ(tw().write_char(kIgnored, 5, data.data(), kIgnored), 0);
    // Clears the buffer so that the comparison can succeed only with bytes the second read
    // delivered.
    b.block.fill(0);
    ASSERT_EQ(tw().read_char(kIgnored, 5, b.block.data(), kIgnored), 0);
    EXPECT_EQ(b.block, data);

    ASSERT_EQ(tw().change_pass_a(kIgnored, 1, kNewKey, kIgnored), 0);
    std::array<unsigned char, 16> raw{};
    // Looks at the card directly and not through the library, since a read through the reader
    // hides key A. Block 7 is the trailer of sector 1: 1 * 4 + 3.
    ASSERT_EQ(sim().card_block(7, raw.data()), 1);
    EXPECT_EQ(bytes(raw.data(), 16), (Bytes{0x4B, 0x31, 0x32, 0x33, 0x34, 0x35, 0xFF, 0x07, 0x80,
                                            0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    // The old key no longer opens the sector ...
    ASSERT_EQ(load_key(1, kTransport), 0);
    prepared();
    EXPECT_EQ(tw().read_char(kIgnored, 5, b.block.data(), kIgnored), 1);
    EXPECT_EQ(first(11).status, SIMREADER_AUTH_FAILED);

    // ... the new one does, and the trailer reads back without key A.
    ASSERT_EQ(load_key(1, kNewKey), 0);
    // The buffer still holds the expected data from before the refused read, so it is overwritten
    // to make the next comparison mean something.
    b.block.fill(0xAA);
    ASSERT_EQ(tw().read_char(kIgnored, 5, b.block.data(), kIgnored), 0);
    EXPECT_EQ(b.block, data);
    ASSERT_EQ(tw().read_char(kIgnored, 7, b.block.data(), kIgnored), 0);
    EXPECT_EQ(bytes(b.block.data(), 16), (Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(messages().empty());
}

// The library counts four blocks to every sector. A 4K card has that layout in sectors 0-31
// only: blocks 128-255 lie in eight sectors of 16, which the library does not reach.
TEST_F(Exports, FourKCardIsReachedInSectorsZeroToThirtyOneOnly) {
    sim().insert_card(kUid.data(), 1);
    Buffers b;
    ASSERT_EQ(load_key(31, kTransport), 0);
    // Block 126 is in sector 31 (blocks 124 to 127), the last one where the library's arithmetic
    // and the card's layout agree.
    EXPECT_EQ(tw().read_char(kIgnored, 126, b.block.data(), kIgnored), 0);

    // Block 132 lies in sector 32 (blocks 128-143); the library authenticates sector 33.
    ASSERT_EQ(load_key(33, kTransport), 0);
    prepared();
    EXPECT_EQ(tw().read_char(kIgnored, 132, b.block.data(), kIgnored), 1);
    EXPECT_EQ(first(11).args[2], 33);
    EXPECT_EQ(first(11).status, SIMREADER_OK);
    // Authentication of sector 33 succeeds, but it does not open block 132, which belongs to
    // sector 32, so the reader refuses the read itself.
    EXPECT_EQ(first(17).status, SIMREADER_ACCESS_DENIED);

    // The "trailer" of sector 32 is block 131 to the library: a data block, written with
    // success, while the sector's own trailer (block 143) stays as delivered.
    std::array<unsigned char, 16> trailer{};
    ASSERT_EQ(sim().card_block(143, trailer.data()), 1);
    // Kept to show later that the change of key never touched the real trailer.
    const auto delivered = trailer;
    ASSERT_EQ(load_key(32, kTransport), 0);
    // The library computes 32 * 4 + 3 = 131, a block inside sector 32, so authentication and write
    // both succeed and the export reports success.
    ASSERT_EQ(tw().change_pass_a(kIgnored, 32, kNewKey, kIgnored), 0);
    std::array<unsigned char, 16> raw{};
    ASSERT_EQ(sim().card_block(131, raw.data()), 1);
    EXPECT_EQ(bytes(raw.data(), 16), (Bytes{0x4B, 0x31, 0x32, 0x33, 0x34, 0x35, 0xFF, 0x07, 0x80,
                                            0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_EQ(sim().card_block(143, trailer.data()), 1);
    EXPECT_EQ(trailer, delivered);
    // For sector 33 the library's trailer, block 135, lies outside sector 33 (blocks 144-159).
    EXPECT_EQ(tw().change_pass_a(kIgnored, 33, kNewKey, kIgnored), 1);
}

TEST_F(Exports, RemovedCardFailsTheSearchAndLeavesTheSerialAlone) {
    insert_card();
    sim().remove_card();
    Buffers b;
    EXPECT_EQ(tw().get_guid(kIgnored, b.serial.data()), 1);
    EXPECT_EQ(b.serial, Buffers().serial);
    EXPECT_EQ(first(6).status, SIMREADER_NO_CARD);
    EXPECT_TRUE(messages().empty());
}

// --- the trace ---

// The close that starts every open mostly finds nothing open: that is traced as expected.
std::string leading_close_text(int status) {
    // Status 0 gives plain "0"; any other value is followed by the remark, which must match the
    // library's trace text exactly.
    return std::to_string(status) + (status != 0 ? " (expected: no connection was left open)" : "");
}

TEST_F(Exports, TraceShowsEachVendorCallWithItsArgumentsAndStatus) {
    insert_card();
    ASSERT_EQ(load_key(1, kTransport), 0);
    prepared();
    // Created after the preparation, so the trace starts with the read and holds nothing of the
    // key loading.
    test_support::TraceFile trace("TAGWELL_TRACE");
    sim().fail_next(17, 9);
    Buffers b;
    EXPECT_EQ(tw().read_char(kIgnored, 5, b.block.data(), kIgnored), 1);

    const auto calls = log();  // close of the last connection, open, probe, auth, read, close
    // The local vector hides the member function of the same name, hence this->calls() for the
    // failure text.
    ASSERT_EQ(calls.size(), 6U) << this->calls();
    // Both handles are taken from the log and not from kH1 to kH3, so the test also holds when
    // earlier tests have already used the library.
    const std::string old = std::to_string(calls[0].args[0]);
    const std::string h = std::to_string(calls[1].status);
    const std::vector<std::string> expected{
        "call RFReadChar(block=5)",
        "vendor vendor_close_reader(handle=" + old + ") -> " + leading_close_text(calls[0].status),
        "vendor vendor_open_reader(port=1, baud=9600) -> " + h,
        "vendor vendor_query_info(handle=" + h + ") -> 0",
        "vendor vendor_authenticate(handle=" + h + ", key_set=0, sector=1) -> 0",
        "vendor vendor_read_block(handle=" + h + ", block=5) -> 9 (failed)",
        "vendor vendor_close_reader(handle=" + h + ") -> 0",
        "result RFReadChar -> 1 (failed: causes in docs/statuses.md)",
    };
    std::vector<std::string> seen;
    for (const auto& line : trace.lines()) {
        EXPECT_EQ(line.library, "tagwell");
        // The library runs inside the test's own process, so the trace must carry that process's
        // id.
        EXPECT_EQ(line.pid, std::to_string(test_support::this_process()));
        seen.push_back(line.event + " " + line.text);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(Exports, TraceOfLoadKeyHoldsItsCardSearchButNeverTheKey) {
    insert_card();
    prepared();
    test_support::TraceFile trace("TAGWELL_TRACE");
    ASSERT_EQ(load_key(2, kNewKey), 0);
    std::vector<std::string> calls_and_results;
    for (const auto& line : trace.lines()) {
        // The key starts with 4B 31 32. Both usual spellings are searched for, in vendor lines as
        // well as in call and result lines.
        EXPECT_EQ(line.text.find("4B 31 32"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("0x4B"), std::string::npos) << line.text;
        // Without the vendor lines the nesting remains visible: the search is traced as an
        // RFGetGuid call between the call and the result of RFLoadKey.
        if (line.event != "vendor") {
            calls_and_results.push_back(line.event + " " + line.text);
        }
    }
    EXPECT_EQ(calls_and_results,
              (std::vector<std::string>{"call RFLoadKey(sector=2)", "call RFGetGuid()",
                                        "result RFGetGuid -> 0", "result RFLoadKey -> 0"}));
    const auto vendor = trace.texts("vendor");
    ASSERT_FALSE(vendor.empty());
    // The last vendor line is the close, so the key store is the one before it. rfind with
    // position 0 tests for a prefix, and the next check covers the end of the line.
    EXPECT_EQ(vendor.at(vendor.size() - 2).rfind("vendor_store_key(", 0), 0U);
    EXPECT_NE(vendor.at(vendor.size() - 2).find(", key_set=0, sector=2) -> 0"), std::string::npos);
}

}  // namespace
}  // namespace reader_test
