// The shipped Ventrix.dll under Wine, end to end: loaded from dist/ as a host loads it, called
// through GetProcAddress, talking through COM12 (a pseudo-terminal) to the controller
// simulator. The bytes on the wire come from the simulator's log; the DLL's message boxes and
// its port opens and closes are watched through its import table.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/ventrix.h"
#include "platform/messages.h"
#include "tests/support/param_name.h"
#include "tests/support/trace_file.h"
#include "tests/wine/common/message_recorder.h"
#include "tests/wine/common/port_watch.h"
#include "tests/wine/ventrix/exchange_probe.h"

namespace {

using std::chrono::milliseconds;
using wine_test::Bytes;
using wine_test::Exchange;
using wine_test::hex;
using wine_test::payload_of;
using wine_test::request_frame;

constexpr int kAddress = 1;
// SetUp stores this many records, at indexes 0 to 6.
constexpr std::size_t kSeededRecords = 7;
constexpr unsigned kUntouched = 0xA5A5A5A5;

// decltype takes each signature and calling convention from the header without using the function,
// so the test program needs no import of the DLL. A set dll means that all ten pointers are set as
// well.
struct Api {
    HMODULE dll = nullptr;
    decltype(&Pelmora_AddList) add_list = nullptr;
    decltype(&Pelmora_ClearUpList) clear_up_list = nullptr;
    decltype(&Pelmora_DelAllFlash) del_all_flash = nullptr;
    decltype(&Pelmora_DelAllRcd) del_all_rcd = nullptr;
    decltype(&Pelmora_DelRcdByIndex) del_rcd_by_index = nullptr;
    decltype(&Pelmora_GetRcdByIndex) get_rcd_by_index = nullptr;
    decltype(&Pelmora_GetRcdTotalNum) get_rcd_total_num = nullptr;
    decltype(&Pelmora_GetRecentRcd) get_recent_rcd = nullptr;
    decltype(&Pelmora_SetTime) set_time = nullptr;
    decltype(&Pelmora_SysDeInit) sys_de_init = nullptr;
};

template <typename Fn>
bool resolve(HMODULE dll, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    return fn != nullptr;
}

// Loads the DLL once per process and resolves the ten calls; empty dll on any failure.
const Api& api() {
    // A failure is kept as well: there is no second try in the same process. The DLL is never
    // freed, so the pointers and the import patches hold until the process ends.
    static const Api loaded = [] {
        Api a;
        const std::string path = wine_test::windows_path(wine_test::environment("VENTRIX_DLL"));
        HMODULE dll = LoadLibraryA(path.c_str());
        // Both patches have to be in place before any export runs, or a message box would block
        // the run and port events would be lost.
        if (dll == nullptr || !wine_test::record_message_boxes(dll) ||
            !wine_test::watch_handles(dll)) {
            return a;
        }
        const bool all = resolve(dll, "Pelmora_AddList", a.add_list) &&
                         resolve(dll, "Pelmora_ClearUpList", a.clear_up_list) &&
                         resolve(dll, "Pelmora_DelAllFlash", a.del_all_flash) &&
                         resolve(dll, "Pelmora_DelAllRcd", a.del_all_rcd) &&
                         resolve(dll, "Pelmora_DelRcdByIndex", a.del_rcd_by_index) &&
                         resolve(dll, "Pelmora_GetRcdByIndex", a.get_rcd_by_index) &&
                         resolve(dll, "Pelmora_GetRcdTotalNum", a.get_rcd_total_num) &&
                         resolve(dll, "Pelmora_GetRecentRcd", a.get_recent_rcd) &&
                         resolve(dll, "Pelmora_SetTime", a.set_time) &&
                         resolve(dll, "Pelmora_SysDeInit", a.sys_de_init);
        // Set last, so a partly resolved table still reads as not loaded.
        a.dll = all ? dll : nullptr;
        return a;
    }();
    return loaded;
}

// Callable only once the environment is known to be set, since *link on an empty optional is
// undefined; SetUp asserts that before its first use. The link is made once and shared by later
// calls.
const wine_test::SimLink& sim() {
    static const std::optional<wine_test::SimLink> link = wine_test::SimLink::from_environment();
    return *link;
}

Exchange exchange(const std::function<int(int port)>& call, bool on_the_wire = true) {
    return wine_test::run_exchange(sim(), call, on_the_wire);
}

void expect_opened_and_closed(const Exchange& e) {
    wine_test::expect_opened_and_closed(e, sim().port());
}

// Reads n bytes from at, highest first: 01 02 gives 0x0102. n may be at most 4, as further bytes
// would push the first ones out of the 32-bit result; b.at() throws when the range leaves the
// payload.
unsigned big_endian(const Bytes& b, std::size_t at, std::size_t n) {
    unsigned v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        v = v << 8 | b.at(at + i);
    }
    return v;
}

// Everything a call may write, preset to values no reply produces.
struct Outputs {
    unsigned first = kUntouched;
    unsigned second = kUntouched;
    unsigned third = kUntouched;
    // 14 bytes, the length of the record that GetRcdByIndex and GetRecentRcd write. The
    // constructor fills it with EE, so a record call that writes nothing shows.
    std::array<unsigned char, 14> record{};
    Outputs() { record.fill(0xEE); }
    Bytes record_bytes() const { return {record.begin(), record.end()}; }
};

class ShippedDll : public testing::Test {
  protected:
    // Puts each test at the same starting state. The environment is checked before sim() is first
    // used, and the reset comes before the seeding so that it cannot undo it.
    void SetUp() override {
        ASSERT_NE(api().dll, nullptr) << "Ventrix.dll did not load, patch or resolve";
        ASSERT_TRUE(wine_test::SimLink::from_environment())
            << "VENTRIX_SIM_PORT, VENTRIX_SIM_CONTROL and VENTRIX_SIM_LOG must be set";
        ASSERT_TRUE(sim().control("reset"));
        ASSERT_TRUE(sim().control("records " + std::to_string(kSeededRecords)));
        // The box list belongs to the process, not to the fixture, so boxes from the test before
        // would still be in it.
        wine_test::recorded_boxes().clear();
    }

    // EXPECT is used because ASSERT cannot return from a function with a result. After a failed
    // call the counters keep their preset, so the caller's comparison fails too.
    static Outputs counters() {
        Outputs o;
        const Exchange e = exchange([&o](int port) {
            return api().get_rcd_total_num(port, kAddress, &o.first, &o.second, &o.third);
        });
        EXPECT_EQ(e.result, 1);
        return o;
    }
    static Bytes record_at(int index) {
        Outputs o;
        EXPECT_EQ(api().get_rcd_by_index(sim().port(), kAddress, index, o.record.data()), 1);
        return o.record_bytes();
    }
};

TEST_F(ShippedDll, EveryExportResolvesByNameAndByItsOrdinal) {
    // Position gives the ordinal: ordinal 1 is names[0], ordinal 10 is names[9].
    const char* names[] = {"Pelmora_AddList",        "Pelmora_ClearUpList",
                           "Pelmora_DelAllFlash",    "Pelmora_DelAllRcd",
                           "Pelmora_DelRcdByIndex",  "Pelmora_GetRcdByIndex",
                           "Pelmora_GetRcdTotalNum", "Pelmora_GetRecentRcd",
                           "Pelmora_SetTime",        "Pelmora_SysDeInit"};
    for (WORD ordinal = 1; ordinal <= 10; ++ordinal) {
        const char* name = names[ordinal - 1];
        SCOPED_TRACE(name);
        const FARPROC by_name = GetProcAddress(api().dll, name);
        ASSERT_NE(by_name, nullptr);
        EXPECT_EQ(by_name, GetProcAddress(api().dll, MAKEINTRESOURCEA(ordinal)));
    }
}

// --- the five record calls ------------------------------------------------------------------

struct RecordCase {
    const char* what;
    std::function<int(int port, Outputs& o)> call;
    Bytes request;
    // Payload bytes only; the whole frame is 11 bytes longer, so 19 here means 30 on the line.
    std::size_t reply_length;
    // Checks the outputs against the reply payload the controller sent.
    std::function<void(const Outputs& o, const Bytes& reply)> check;
};

void outputs_untouched(const Outputs& o, const Bytes&) {
    EXPECT_EQ(o.first, kUntouched);
    EXPECT_EQ(o.record_bytes(), Outputs().record_bytes());
}

// The end iterator is exclusive, so this takes bytes 4 to 17, 14 in all. The reply must have at
// least 18 bytes; the caller checks its length first.
void record_is_reply_4_to_17(const Outputs& o, const Bytes& reply) {
    EXPECT_EQ(o.record_bytes(), Bytes(reply.begin() + 4, reply.begin() + 18));
}

// The literal frames pin down the exact bytes, while request_frame() builds the others. The calls
// sit in lambdas, so the DLL is loaded when a test runs and not while this table is being built.
// Numbers wider than their field are cut to its low bits: index 0x10003 is sent as 0x0003 and
// address 0x101 as 01.
const std::vector<RecordCase> kRecordCases{
    {"GetRcdTotalNum",
     [](int port, Outputs& o) {
         return api().get_rcd_total_num(port, kAddress, &o.first, &o.second, &o.third);
     },
     {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x36, 0x00, 0x00, 0x00, 0x83},
     11,
     [](const Outputs& o, const Bytes& reply) {
         // The 11 payload bytes are one leading byte, a two-byte counter at 1 and four-byte
         // counters at 3 and 7.
         EXPECT_EQ(o.first, big_endian(reply, 1, 2));
         EXPECT_EQ(o.second, big_endian(reply, 3, 4));
         EXPECT_EQ(o.third, big_endian(reply, 7, 4));
         EXPECT_EQ(o.first, kSeededRecords);  // the simulator's first counter: its records
     }},
    {"GetRcdByIndex 0x10003 sends 00 00 03",
     [](int port, Outputs& o) {
         return api().get_rcd_by_index(port, kAddress, 0x10003, o.record.data());
     },
     request_frame(kAddress, 0x32, {0x00, 0x00, 0x03}), 19, record_is_reply_4_to_17},
    {"GetRcdByIndex 0x1234 at address 1",
     [](int port, Outputs& o) {
         // In the frame expected below, the payload 00 12 34 gives X as the exclusive or of its
         // bytes, 26, and S as the low byte of their sum plus X: 46 + 26 = 6C, all in hex.
         return api().get_rcd_by_index(port, kAddress, 0x1234, o.record.data());
     },
     {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x32, 0x03, 0x00, 0x12, 0x34, 0x26, 0x6C, 0x83},
     19,
     record_is_reply_4_to_17},
    {"GetRecentRcd",
     [](int port, Outputs& o) { return api().get_recent_rcd(port, kAddress, o.record.data()); },
     request_frame(kAddress, 0x33, {}), 19, record_is_reply_4_to_17},
    {"DelRcdByIndex 0x20002 sends 00 00 02 00 00",
     [](int port, Outputs&) { return api().del_rcd_by_index(port, kAddress, 0x20002); },
     request_frame(kAddress, 0x4A, {0x00, 0x00, 0x02, 0x00, 0x00}), 1, outputs_untouched},
    {"DelAllRcd",
     [](int port, Outputs&) { return api().del_all_rcd(port, kAddress); },
     {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x38, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83},
     1,
     outputs_untouched},
    {"DelAllRcd at address 0x101 goes to address 1",
     [](int port, Outputs&) { return api().del_all_rcd(port, 0x101); },
     request_frame(0x01, 0x38, {0x00, 0x00, 0x00}), 1, outputs_untouched},
};

class RecordCalls : public ShippedDll, public testing::WithParamInterface<RecordCase> {};

TEST_P(RecordCalls, SendTheirFrameAndHandOnTheReply) {
    const RecordCase& c = GetParam();
    Outputs o;
    const Exchange e = exchange([&](int port) { return c.call(port, o); });
    EXPECT_EQ(e.result, 1);
    ASSERT_EQ(e.requests.size(), 1U);
    EXPECT_EQ(hex(e.requests[0]), hex(c.request));
    ASSERT_EQ(e.replies.size(), 1U);
    const Bytes reply = payload_of(e.replies[0], c.reply_length);
    // The checks index into the payload, so a wrong length has to stop the test before they run.
    ASSERT_EQ(reply.size(), c.reply_length) << hex(e.replies[0]);
    c.check(o, reply);
    expect_opened_and_closed(e);
    EXPECT_TRUE(wine_test::recorded_boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Wine, RecordCalls, testing::ValuesIn(kRecordCases),
                         test_support::NameFromWhat{});

TEST_F(ShippedDll, RecordsReadAndDeletedFollowTheControllersStore) {
    EXPECT_EQ(counters().first, kSeededRecords);
    // With 7 records the highest index is 6, and GetRecentRcd has to return that same record.
    const Bytes last = record_at(kSeededRecords - 1);
    Outputs recent;
    ASSERT_EQ(api().get_recent_rcd(sim().port(), kAddress, recent.record.data()), 1);
    EXPECT_EQ(recent.record_bytes(), last);

    const Bytes third = record_at(3);
    // If records 2 and 3 were alike, the shift checked after the deletion would prove nothing.
    EXPECT_NE(record_at(2), third);
    ASSERT_EQ(api().del_rcd_by_index(sim().port(), kAddress, 2), 1);
    EXPECT_EQ(counters().first, kSeededRecords - 1);
    EXPECT_EQ(record_at(2), third);  // the later records moved up

    ASSERT_EQ(api().del_all_rcd(sim().port(), kAddress), 1);
    EXPECT_EQ(counters().first, 0U);
}

// --- list, clock and maintenance ------------------------------------------------------------

// Fifty distinct entries full of the bytes a careless line discipline eats: 00, XON, XOFF.
const std::vector<unsigned char> kEntries = [] {
    // Builds 64 entries of 4 bytes, more than the 50 a call accepts; the last byte counts from 0
    // to 63 and makes each entry distinct.
    std::vector<unsigned char> e;
    for (int i = 0; i < 64; ++i) {
        e.insert(e.end(), {0x00, 0x11, 0x13, static_cast<unsigned char>(i)});
    }
    return e;
}();

// The list as it goes on the line: each entry is preceded by its number, counted from 1, so it
// takes 5 bytes and 50 entries take 250. Two entries give 01 00 11 13 00 02 00 11 13 01. count may
// be at most 64, the number of entries in kEntries.
Bytes list_payload(std::size_t count) {
    Bytes p;
    for (std::size_t i = 0; i < count; ++i) {
        p.push_back(static_cast<std::uint8_t>(i + 1));
        p.insert(p.end(), kEntries.begin() + static_cast<long>(4 * i),
                 kEntries.begin() + static_cast<long>(4 * i + 4));
    }
    return p;
}

// Sent as 01 12 34 56 78: the exclusive or of these is 09, and their sum plus 09 is 11E in hex, of
// which 1E is sent.
const unsigned char kOneEntry[] = {0x12, 0x34, 0x56, 0x78};
// Besides 00, 11 and 13 it holds 96 and 83, the bytes that open and close a frame, so the payload
// has to pass without being taken for a frame's edge.
const unsigned char kTime[] = {0x18, 0x11, 0x13, 0x00, 0x3B, 0x96, 0x83};

struct ListCase {
    const char* what;
    std::function<int(int port)> call;
    Bytes request;
};

// Uses kEntries while it is being built, so it has to stay below that definition. The count is cut
// to its low byte: 0x132 becomes 0x32, which is 50. An empty list is still sent, with length 0 and
// both check bytes 0.
const std::vector<ListCase> kListCases{
    {"AddList 0 entries",
     [](int port) { return api().add_list(port, kAddress, kEntries.data(), 0); },
     {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x51, 0x00, 0x00, 0x00, 0x83}},
    {"AddList 1 entry",
     [](int port) { return api().add_list(port, kAddress, kOneEntry, 1); },
     {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x51, 0x05, 0x01, 0x12, 0x34, 0x56, 0x78, 0x09, 0x1E,
      0x83}},
    {"AddList 50 entries",
     [](int port) { return api().add_list(port, kAddress, kEntries.data(), 50); },
     request_frame(kAddress, 0x51, list_payload(50))},
    {"AddList 0x132 is 50 entries",
     [](int port) { return api().add_list(port, kAddress, kEntries.data(), 0x132); },
     request_frame(kAddress, 0x51, list_payload(50))},
    {"ClearUpList",
     [](int port) { return api().clear_up_list(port, kAddress); },
     {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x54, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83}},
    {"SetTime sends 00 and the seven bytes",
     [](int port) { return api().set_time(port, kAddress, kTime); },
     request_frame(kAddress, 0x43, {0x00, 0x18, 0x11, 0x13, 0x00, 0x3B, 0x96, 0x83})},
    {"DelAllFlash",
     [](int port) { return api().del_all_flash(port, kAddress); },
     {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0x49, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83}},
    {"SysDeInit",
     [](int port) { return api().sys_de_init(port, kAddress); },
     {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF, 0xF2, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83}},
};

class ListClockMaintenanceCalls : public ShippedDll,
                                  public testing::WithParamInterface<ListCase> {};

TEST_P(ListClockMaintenanceCalls, SendTheirFrameAndSucceedOnTheReply) {
    const ListCase& c = GetParam();
    const Exchange e = exchange(c.call);
    EXPECT_EQ(e.result, 1);
    ASSERT_EQ(e.requests.size(), 1U);
    EXPECT_EQ(hex(e.requests[0]), hex(c.request));
    ASSERT_EQ(e.replies.size(), 1U);
    // A frame of 11 bytes around a payload of one.
    EXPECT_EQ(e.replies[0].size(), 12U);
    expect_opened_and_closed(e);
    EXPECT_TRUE(wine_test::recorded_boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Wine, ListClockMaintenanceCalls, testing::ValuesIn(kListCases),
                         test_support::NameFromWhat{});

TEST_F(ShippedDll, ListDownloadsClearingAndErasingReachTheController) {
    ASSERT_EQ(api().add_list(sim().port(), kAddress, kEntries.data(), 50), 1);
    EXPECT_EQ(counters().third, 50U);  // the simulator's third counter: its list size
    ASSERT_EQ(api().clear_up_list(sim().port(), kAddress), 1);
    EXPECT_EQ(counters().third, 0U);

    // The erase needs something to remove: the 7 seeded records are still there and this puts one
    // entry back in the list.
    ASSERT_EQ(api().add_list(sim().port(), kAddress, kOneEntry, 1), 1);
    ASSERT_EQ(api().del_all_flash(sim().port(), kAddress), 1);
    const Outputs erased = counters();
    EXPECT_EQ(erased.first, 0U);
    EXPECT_EQ(erased.third, 0U);
}

TEST_F(ShippedDll, ListsAbove50AreRefusedWithTheMessageAndNothingIsSent) {
    // 51 is the first count refused, 0x133 has the low byte 0x33, again 51, and 255 is the largest
    // a byte holds. 255 entries would be 1020 bytes and kEntries has 256, so the refusal has to
    // come before the entries are read.
    for (const int count : {51, 0x133, 255}) {
        SCOPED_TRACE(count);
        wine_test::recorded_boxes().clear();
        const Exchange refused = exchange(
            [count](int port) { return api().add_list(port, kAddress, kEntries.data(), count); },
            false);
        EXPECT_EQ(refused.result, 0);
        EXPECT_TRUE(refused.port_events.empty()) << "the port was opened";
        ASSERT_EQ(wine_test::recorded_boxes().size(), 1U);
        const auto& box = wine_test::recorded_boxes().front();
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.text, platform::message(platform::MessageId::ListDownloadTooLong).gbk);
        EXPECT_EQ(box.caption, platform::caption().gbk);
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));

        // The next frame the controller sees is the next call's.
        const std::size_t mark = sim().mark();
        ASSERT_EQ(api().clear_up_list(sim().port(), kAddress), 1);
        const auto requests = wine_test::frames_of(sim().wait_for(mark, "req", 1), "req");
        ASSERT_FALSE(requests.empty());
        // Byte 6 of a frame is the command, here ClearUpList's 54; the refused list would have
        // shown as 51.
        EXPECT_EQ(requests.front()[6], 0x54) << hex(requests.front());
    }
}

// --- a controller that misbehaves -----------------------------------------------------------

// How long a failing call takes: the whole 2 s read time-out, or less (a reply that arrived
// whole but wrong). A vanished line is either, depending on whether Wine's read sees the hang-up
// before its time-out.
enum class Wait { Short, ReadTimeOut, Either };

struct FaultCase {
    const char* what;
    const char* fault;  // the simulator's fault for one reply
    int result;
    Wait wait;
};

// The reply is 22 bytes, so cut:15 leaves the read waiting for 7 more until the time-out. The
// noise case ends early because enough bytes arrive to be rejected, and 800 ms is well inside the
// 2 s.
const std::vector<FaultCase> kFaultCases{
    {"bad S", "bad-s", 0, Wait::Short},
    {"wrong addressee", "wrong-addressee", 0, Wait::Short},
    {"silence", "silence", 0, Wait::ReadTimeOut},
    {"reply cut after 15 bytes", "cut:15", 0, Wait::ReadTimeOut},
    {"noise before the frame", "noise", 0, Wait::Short},
    {"line vanishes mid reply", "vanish:10", 0, Wait::Either},
    {"reply in one-byte pieces", "chunked", 1, Wait::Short},
    {"reply 800 ms late", "slow:800", 1, Wait::Short},
    {"bytes after the frame", "trailing", 1, Wait::Short},
};

class FaultyReplies : public ShippedDll, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultyReplies, FailWithOutputsUntouchedOrPassWhenTheFrameIsWhole) {
    const FaultCase& c = GetParam();
    // The fault hits a single reply, so nothing may call the controller between this line and the
    // exchange.
    ASSERT_TRUE(sim().control(std::string("fault-once ") + c.fault));
    Outputs o;
    const Exchange e = exchange([&o](int port) {
        return api().get_rcd_total_num(port, kAddress, &o.first, &o.second, &o.third);
    });
    EXPECT_EQ(e.result, c.result);
    if (c.result == 1) {
        EXPECT_EQ(o.first, kSeededRecords);
    } else {
        EXPECT_EQ(o.first, kUntouched);
        EXPECT_EQ(o.second, kUntouched);
        EXPECT_EQ(o.third, kUntouched);
    }
    // Both limits leave room around the 2 s: a time-out may be seen as 1.5 s or more, and a short
    // case has to end before 1.9 s, which the 800 ms delay also does.
    if (c.wait == Wait::ReadTimeOut) {
        EXPECT_GE(e.elapsed, milliseconds(1500));
    }
    if (c.wait == Wait::Short) {
        EXPECT_LT(e.elapsed, milliseconds(1900));
    }
    EXPECT_LE(e.elapsed, milliseconds(6000));
    expect_opened_and_closed(e);
    EXPECT_TRUE(wine_test::recorded_boxes().empty());

    // The port was closed and whatever was left on the line purged: the next call is clean.
    const Outputs next = counters();
    EXPECT_EQ(next.first, kSeededRecords);
}

INSTANTIATE_TEST_SUITE_P(Wine, FaultyReplies, testing::ValuesIn(kFaultCases),
                         test_support::NameFromWhat{});

TEST_F(ShippedDll, AnAbsentPortIsNotClosedAndTheNextCallWorks) {
    // The port passed in is ignored and 250 is asked for, so no frame can appear in the
    // simulator's log.
    const Exchange absent = exchange([](int) { return api().del_all_rcd(250, kAddress); }, false);
    EXPECT_EQ(absent.result, 0);
    ASSERT_EQ(absent.port_events.size(), 1U) << "a close was tried on the failed open";
    // The single event is the open itself; with no valid handle there is nothing to close.
    EXPECT_EQ(absent.port_events[0].name, wine_test::device_name(250));
    EXPECT_EQ(absent.port_events[0].handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(absent.requests.empty());
    ASSERT_EQ(wine_test::recorded_boxes().size(), 1U);
    EXPECT_EQ(wine_test::recorded_boxes()[0].text,
              platform::message(platform::MessageId::OpenPortFailed).gbk);

    const Exchange next = exchange([](int port) { return api().del_all_rcd(port, kAddress); });
    EXPECT_EQ(next.result, 1);
    expect_opened_and_closed(next);
}

// --- the trace (VENTRIX_TRACE) ----------------------------------------------------------------

struct TraceCase {
    const char* what;
    const char* fault;    // empty: a good reply
    const char* verdict;  // nullptr: the line vanishes (see below)
};

// Each verdict is the exact trace text. GetRcdTotalNum's reply has 22 bytes, 11 of them payload,
// hence "5 of 22" after a cut at 5. X and S have verdicts of their own, so the trace tells which
// check byte was wrong.
const std::vector<TraceCase> kTraceCases{
    {"good reply", "", "ok"},
    {"silence", "silence", "the controller did not answer within 2 s"},
    {"cut after 5 bytes", "cut:5", "time-out after 5 of 22 bytes"},
    {"noise", "noise", "reply rejected: bad start marker"},
    {"wrong addressee", "wrong-addressee", "reply rejected: wrong addressee"},
    {"wrong command", "wrong-command", "reply rejected: wrong command"},
    {"bad X", "bad-x", "reply rejected: bad X check byte"},
    {"bad S", "bad-s", "reply rejected: bad S check byte"},
    {"bad end marker", "bad-end", "reply rejected: bad end marker"},
    {"line vanishes", "vanish:10", nullptr},
};

// A vanished line: the hang-up may overtake some or all of the ten bytes, and Wine's read
// either fails or times out with what it got. The verdict must agree with the count received.
std::vector<std::string> vanished_verdicts(const std::string& receive_line) {
    // Takes the number at the start of the line: "10 of 22 bytes" gives 10, so the verdict may be
    // "the line is gone after 10 of 22 bytes" or "time-out after 10 of 22 bytes". When nothing
    // came, the time-out is worded as no answer.
    const std::string k = receive_line.substr(0, receive_line.find(' '));
    const std::string after = " after " + k + " of 22 bytes";
    return {"the line is gone" + after,
            k == "0" ? "the controller did not answer within 2 s" : "time-out" + after};
}

class TracedReplies : public ShippedDll, public testing::WithParamInterface<TraceCase> {};

TEST_P(TracedReplies, TraceHoldsTheCallTheBytesAndTheVerdict) {
    const TraceCase& c = GetParam();
    const bool good = *c.fault == '\0';
    test_support::TraceFile trace("VENTRIX_TRACE");
    if (!good) {
        ASSERT_TRUE(sim().control(std::string("fault-once ") + c.fault));
    }
    Outputs o;
    const Exchange e = exchange([&o](int port) {
        return api().get_rcd_total_num(port, kAddress, &o.first, &o.second, &o.third);
    });
    EXPECT_EQ(e.result, good ? 1 : 0);

    const auto lines = trace.lines();
    // Indexes 0 to 5 are read below, so another count has to stop the test here. The order is
    // call, open, send, receive, verdict, result.
    ASSERT_EQ(lines.size(), 6U);
    for (const auto& l : lines) {
        EXPECT_EQ(l.pid, std::to_string(GetCurrentProcessId()));
        EXPECT_EQ(l.library, "ventrix");
        EXPECT_EQ(l.stamp.size(), 23U) << l.stamp;
    }
    const std::string port = std::to_string(sim().port());
    EXPECT_EQ(lines[0].text, "Pelmora_GetRcdTotalNum(port=" + port + ", addr=1)");
    EXPECT_EQ(lines[1].event + " " + lines[1].text, "open " + wine_test::device_name(sim().port()));
    EXPECT_EQ(lines[2].event + " " + lines[2].text, "send 96 34 55 22 01 FF 36 00 00 00 83");
    EXPECT_EQ(lines[3].event, "receive");
    if (good) {
        ASSERT_EQ(e.replies.size(), 1U);
        EXPECT_EQ(lines[3].text, "22 of 22 bytes: " + hex(e.replies[0]));
    }
    EXPECT_EQ(lines[4].event, "verdict");
    if (c.verdict != nullptr) {
        EXPECT_EQ(lines[4].text, c.verdict);
    } else {
        // Which of the two it is depends on timing, but either way it has to fit the count on the
        // receive line.
        const auto allowed = vanished_verdicts(lines[3].text);
        EXPECT_TRUE(lines[4].text == allowed[0] || lines[4].text == allowed[1])
            << lines[3].text << " / " << lines[4].text;
    }
    EXPECT_EQ(lines[5].event + " " + lines[5].text,
              std::string("result Pelmora_GetRcdTotalNum -> ") +
                  (good ? "1" : "0 (failed: causes in docs/statuses.md)"));
}

INSTANTIATE_TEST_SUITE_P(Wine, TracedReplies, testing::ValuesIn(kTraceCases),
                         test_support::NameFromWhat{});

TEST_F(ShippedDll, TraceNamesAnAbsentPort) {
    test_support::TraceFile trace("VENTRIX_TRACE");
    EXPECT_EQ(api().del_all_rcd(250, kAddress), 0);
    EXPECT_EQ(trace.texts("open-failed"),
              std::vector<std::string>{wine_test::device_name(250) +
                                       ": COM250 does not exist (error 2)"});
    EXPECT_EQ(wine_test::recorded_boxes().size(), 1U);
}

// A directory, a file in a missing directory, or the debugger: no file, the same results and
// the same message.
TEST_F(ShippedDll, ATraceThatCannotBeWrittenChangesNothing) {
    test_support::TraceFile trace("VENTRIX_TRACE");
    const std::filesystem::path dir = trace.dir() / "a-directory";
    std::filesystem::create_directory(dir);
    const std::string missing = (trace.dir() / "missing" / "trace.log").string();
    for (const std::string& target : {dir.string(), missing, std::string("debug")}) {
        SCOPED_TRACE(target);
        trace.point_at(target);
        // Boxes add up across the targets, so without this the count of 1 would fail on the second
        // round.
        wine_test::recorded_boxes().clear();
        EXPECT_EQ(counters().first, kSeededRecords);
        EXPECT_EQ(api().del_all_rcd(250, kAddress), 0);
        ASSERT_EQ(wine_test::recorded_boxes().size(), 1U);
        EXPECT_EQ(wine_test::recorded_boxes()[0].text,
                  platform::message(platform::MessageId::OpenPortFailed).gbk);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_FALSE(std::filesystem::exists(trace.dir() / "missing"));
    // debug is looked for as a relative name: it must not have become a file in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists("debug"));
}

}  // namespace
