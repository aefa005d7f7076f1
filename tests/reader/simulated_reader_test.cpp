// The simulated reader through its reader calls: connections and stale handles, the
// unplugged reader, the key store, a card leaving the field, forced statuses and the log.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "reader/vendor_binding.h"
#include "reader/vendor_calls.h"
#include "sim/reader/simreader_control.h"

namespace {

// Drives the simulator from both sides: the vendor calls act as a program using a reader, while
// the simreader_ calls place cards, pull the plug, force results and read the log. Where a test
// needs a successful authentication, it stores a key, runs the card search and then authenticates,
// in that order. The simulator's state sits outside the fixture and is reset before each test.
constexpr std::array<unsigned char, 4> kUid{0x12, 0x34, 0x56, 0x78};
constexpr std::array<std::uint8_t, 6> kTransport{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

class SimulatedReader : public ::testing::Test {
  protected:
    void SetUp() override { simreader_reset(); }

    std::int32_t open() { return vendor_open_reader(1, 9600); }
    // A whole card search on handle; true when the card was selected.
    static bool search(std::int32_t handle) {
        // scratch takes results the search has no use for, while serial carries the resolved
        // number into the select. The chain stops at the first step that fails.
        std::uint32_t scratch = 0;
        std::uint32_t serial = 0;
        return vendor_request_card(handle, 1, &scratch) == 0 &&
               vendor_resolve_serial(handle, 0, &serial) == 0 &&
               vendor_select_card(handle, serial, &scratch) == 0;
    }
};

TEST_F(SimulatedReader, HandlesGoStaleOnClose) {
    const std::int32_t first = open();
    EXPECT_EQ(first, SIMREADER_FIRST_HANDLE);
    // The refused second open leaves the first connection usable, as the query below shows.
    EXPECT_EQ(open(), SIMREADER_BUSY_HANDLE);
    std::uint8_t info[30] = {};
    EXPECT_EQ(vendor_query_info(first, info), 0);
    EXPECT_EQ(vendor_close_reader(first), 0);
    EXPECT_EQ(vendor_close_reader(first), SIMREADER_NOT_CONNECTED);
    EXPECT_EQ(vendor_query_info(first, info), SIMREADER_NOT_CONNECTED);
    const std::int32_t second = open();
    // A new number for the new connection lets the old handle still be refused while the reader is
    // open again.
    EXPECT_NE(second, first);
    EXPECT_EQ(vendor_query_info(first, info), SIMREADER_NOT_CONNECTED);
    EXPECT_EQ(vendor_query_info(second, info), 0);
}

TEST_F(SimulatedReader, UnpluggedReaderOpensNothingAndDropsItsConnection) {
    const std::int32_t handle = open();
    simreader_set_plugged(0);
    EXPECT_EQ(simreader_connection(nullptr), 0);
    EXPECT_EQ(vendor_close_reader(handle), SIMREADER_NOT_CONNECTED);
    EXPECT_EQ(open(), SIMREADER_UNPLUGGED_HANDLE);
    simreader_set_plugged(1);
    EXPECT_GT(open(), 0);
}

TEST_F(SimulatedReader, KeyStoreOutlivesConnectionsAndUnplugging) {
    simreader_insert_card(kUid.data(), 0);
    std::int32_t h = open();
    ASSERT_EQ(vendor_store_key(h, 0, 0x102, kTransport.data()), 0);  // sector: low 8 bits
    vendor_close_reader(h);
    simreader_set_plugged(0);
    simreader_set_plugged(1);
    h = open();
    ASSERT_TRUE(search(h));
    // 0x102 & 0xFF is 2, so the key stored through the earlier handle serves sector 2.
    EXPECT_EQ(vendor_authenticate(h, 0, 2), 0);
    EXPECT_EQ(vendor_authenticate(h, 0, 3), SIMREADER_AUTH_FAILED);  // no key stored for 3
    unsigned char key[6] = {};
    EXPECT_EQ(simreader_stored_key(SIMREADER_KEY_SET_A, 2, key), 1);
    EXPECT_EQ(simreader_stored_key(SIMREADER_KEY_SET_B, 2, key), 0);
}

TEST_F(SimulatedReader, CardOutOfTheFieldAnswersNothing) {
    simreader_insert_card(kUid.data(), 0);
    const std::int32_t h = open();
    ASSERT_EQ(vendor_store_key(h, 0, 1, kTransport.data()), 0);
    ASSERT_TRUE(search(h));
    simreader_remove_card();
    std::uint32_t scratch = 0;
    EXPECT_EQ(vendor_request_card(h, 1, &scratch), SIMREADER_NO_CARD);
    // The serial is kUid with its first byte lowest: 12 34 56 78 becomes 0x78563412. It matches
    // the card, so the status comes from the card's absence and not from a wrong serial.
    EXPECT_EQ(vendor_select_card(h, 0x78563412U, &scratch), SIMREADER_NO_CARD);
    EXPECT_EQ(vendor_authenticate(h, 0, 1), SIMREADER_NO_CARD);
    // Back in the field it starts from idle: selected again before it authenticates.
    simreader_return_card();
    EXPECT_NE(vendor_authenticate(h, 0, 1), 0);
    ASSERT_TRUE(search(h));
    EXPECT_EQ(vendor_authenticate(h, 0, 1), 0);
}

TEST_F(SimulatedReader, ForcedStatusAnswersOneCallAfterTheSkippedOnes) {
    // The arguments are the call's ordinal, how many matching calls to let through, and the status
    // to give. The open that follows uses up no skip, since only calls with ordinal 4, the closes,
    // count.
    simreader_fail_call(4, 1, 0x33);
    const std::int32_t h = open();
    EXPECT_EQ(vendor_close_reader(h), 0);                        // skipped: runs normally
    EXPECT_EQ(vendor_close_reader(h), 0x33);                     // forced
    EXPECT_EQ(vendor_close_reader(h), SIMREADER_NOT_CONNECTED);  // normal again
    simreader_set_open_handle(-7);
    EXPECT_EQ(open(), -7);
    int handle = 0;
    // A negative handle set this way still counts as a connection and reads back unchanged.
    EXPECT_EQ(simreader_connection(&handle), 1);
    EXPECT_EQ(handle, -7);
}

TEST_F(SimulatedReader, LogHoldsArgumentsAndTheBytesPassed) {
    simreader_insert_card(kUid.data(), 0);
    const std::int32_t h = open();
    std::uint8_t block[16] = {};
    block[15] = 0x42;
    // Drops the open call, so that entry 0 is the store and entry 1 the write.
    simreader_clear_log();
    vendor_store_key(h, 0, 0x105, kTransport.data());
    vendor_write_block(h, 0x109, block);
    ASSERT_EQ(simreader_log_size(), 2);
    simreader_call call{};
    ASSERT_EQ(simreader_log_entry(0, &call), 1);
    EXPECT_EQ(call.ordinal, 9);
    // The call takes four arguments: the three integers land in args, while the buffer's address
    // and bytes are kept in pointer and data.
    ASSERT_EQ(call.arg_count, 3);
    EXPECT_EQ(call.args[0], h);
    EXPECT_EQ(call.args[2], 0x105);  // logged as passed; only the low 8 bits are used
    EXPECT_EQ(call.pointer, kTransport.data());
    ASSERT_EQ(call.data_size, 6);
    EXPECT_EQ(call.data[5], 0xFF);
    ASSERT_EQ(simreader_log_entry(1, &call), 1);
    EXPECT_EQ(call.ordinal, 19);
    EXPECT_EQ(call.args[1], 0x109);
    ASSERT_EQ(call.data_size, 16);
    EXPECT_EQ(call.data[15], 0x42);
    EXPECT_EQ(call.status, SIMREADER_ACCESS_DENIED);  // nothing authenticated
    EXPECT_EQ(simreader_log_entry(2, &call), 0);
}

// A long-running host: the log keeps the latest calls, in order, and no more.
TEST_F(SimulatedReader, LogKeepsTheLatestCallsOnly) {
    const std::int32_t h = open();
    for (int i = 0; i < SIMREADER_LOG_CAPACITY; ++i) {
        vendor_store_key(h, 0, 1, kTransport.data());  // entries with bytes, to be reused
    }
    // Enough calls to fill the log three times over and stop part-way through another round. The
    // sector doubles as a sequence number: with a capacity of 100, 305 calls are made and sectors
    // 205 to 304 remain.
    const int calls = 3 * SIMREADER_LOG_CAPACITY + 5;
    for (int sector = 0; sector < calls; ++sector) {
        vendor_authenticate(h, 0, static_cast<std::uint32_t>(sector));
    }
    ASSERT_EQ(simreader_log_size(), SIMREADER_LOG_CAPACITY);
    simreader_call call{};
    ASSERT_EQ(simreader_log_entry(0, &call), 1);
    EXPECT_EQ(call.args[2], calls - SIMREADER_LOG_CAPACITY);
    ASSERT_EQ(simreader_log_entry(SIMREADER_LOG_CAPACITY - 1, &call), 1);
    EXPECT_EQ(call.args[2], calls - 1);
    EXPECT_EQ(call.ordinal, tagwell::vendor_ordinal("authenticate"));
    EXPECT_EQ(call.data_size, 0);  // a reused entry starts empty
    EXPECT_EQ(simreader_log_entry(SIMREADER_LOG_CAPACITY, &call), 0);
    // Clearing a full log restarts the numbering, so the next call becomes entry 0.
    simreader_clear_log();
    vendor_close_reader(h);
    ASSERT_EQ(simreader_log_size(), 1);
    ASSERT_EQ(simreader_log_entry(0, &call), 1);
    EXPECT_EQ(call.ordinal, tagwell::vendor_ordinal("close_reader"));
}

}  // namespace
