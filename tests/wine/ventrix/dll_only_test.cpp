// What only the shipped Ventrix.dll shows, beside the scenarios it runs with every binding: its
// export table by ordinal, the name a host loads it by, and the trace file it writes
// (VENTRIX_TRACE).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "tests/support/com_numbers.h"
#include "tests/support/controller_scenarios.h"
#include "tests/support/param_name.h"
#include "tests/support/trace_file.h"
#include "tests/wine/common/message_recorder.h"
#include "tests/wine/ventrix/exchange_probe.h"

namespace controller_test {
namespace {

using platform::MessageId;

TEST(ShippedDll, EveryExportResolvesByNameAndByItsOrdinal) {
    // The binding itself is dropped at once, but the DLL stays: its handle is never freed, so the
    // lookup by name below finds it.
    ASSERT_NE(make_controller_binding(), nullptr);  // loads the DLL
    HMODULE dll = GetModuleHandleA("Ventrix.dll");
    ASSERT_NE(dll, nullptr);
    // The order is the contract: the name at index i must have ordinal i + 1, so Pelmora_AddList
    // is 1 and Pelmora_SysDeInit is 10. A host that links by ordinal would call the wrong function
    // if an entry moved.
    const char* names[] = {"Pelmora_AddList",        "Pelmora_ClearUpList",
                           "Pelmora_DelAllFlash",    "Pelmora_DelAllRcd",
                           "Pelmora_DelRcdByIndex",  "Pelmora_GetRcdByIndex",
                           "Pelmora_GetRcdTotalNum", "Pelmora_GetRecentRcd",
                           "Pelmora_SetTime",        "Pelmora_SysDeInit"};
    for (WORD ordinal = 1; ordinal <= 10; ++ordinal) {
        const char* name = names[ordinal - 1];
        SCOPED_TRACE(name);
        const FARPROC by_name = GetProcAddress(dll, name);
        // Asserted before the comparison, since two failed lookups would both be null and compare
        // equal.
        ASSERT_NE(by_name, nullptr);
        EXPECT_EQ(by_name, GetProcAddress(dll, MAKEINTRESOURCEA(ordinal)));
    }
}

// A host names the DLL alone and finds it in its working directory: the module the scenarios
// loaded by its path, whose boxes are recorded.
TEST(ShippedDll, LoadsByItsNameAloneAndShowsTheOpenMessageForAnAbsentPort) {
    ASSERT_NE(make_controller_binding(), nullptr);
    // A module of this base name is already loaded, so Windows returns that one and adds a
    // reference. Being the same module, it has the patched import table, without which the box
    // below would not be recorded.
    HMODULE dll = LoadLibraryA("Ventrix.dll");
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(dll, GetModuleHandleA("Ventrix.dll"));
    using DelAllRcdFn = int(VENTRIX_CALL*)(int, int);
    const auto del_all = reinterpret_cast<DelAllRcdFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "Pelmora_DelAllRcd")));
    ASSERT_NE(del_all, nullptr);
    // The record is shared by the process, so it is emptied here to make the count of one
    // meaningful, and again at the end to leave nothing for the next test.
    wine_test::recorded_boxes().clear();
    EXPECT_EQ(del_all(test_support::com::kAbsent, 1), 0);
    // An assertion rather than an expectation, because front() on an empty vector is undefined.
    ASSERT_EQ(wine_test::recorded_boxes().size(), 1U);
    const auto& box = wine_test::recorded_boxes().front();
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, platform::message(MessageId::OpenPortFailed).gbk);
    EXPECT_EQ(box.caption, platform::caption().gbk);
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    wine_test::recorded_boxes().clear();
}

// One row of the table: the fault the simulator is told to apply to the next reply, and the
// verdict the trace must then hold.
struct TraceCase {
    const char* what;
    const char* fault;    // empty: a good reply
    const char* verdict;  // nullptr: the line vanishes (see below)
};

const TraceCase kTraceCases[] = {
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
    // Takes the count from the start of the receive line. "7 of 22 bytes" gives k = "7" and allows
    // "the line is gone after 7 of 22 bytes" or "time-out after 7 of 22 bytes". With k = "0" the
    // second choice is the verdict for silence, since nothing arrived at all.
    const std::string k = receive_line.substr(0, receive_line.find(' '));
    const std::string after = " after " + k + " of 22 bytes";
    return {"the line is gone" + after,
            k == "0" ? "the controller did not answer within 2 s" : "time-out" + after};
}

class TracedReplies : public testing::TestWithParam<TraceCase> {};

TEST_P(TracedReplies, TraceHoldsTheCallTheBytesAndTheVerdict) {
    const TraceCase& c = GetParam();
    const bool good = *c.fault == '\0';
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    // Set up after the binding, so that the reset done while making it comes before the trace and
    // adds nothing to the lines counted below.
    test_support::TraceFile trace("VENTRIX_TRACE");
    if (!good) {
        // For the cut case this sends "fault-once cut:5". It must succeed, or the call would get a
        // good reply and the case would test nothing. The fault is used up by one reply and does
        // not reach the next case.
        ASSERT_TRUE(b->control(std::string("fault-once ") + c.fault));
    }
    Counters o;
    const ControllerExchange e = b->run([&](int port) {
        return b->calls.call<C::GetRcdTotalNum>(port, kAddress, &o.first, &o.second, &o.third);
    });
    EXPECT_EQ(e.result, good ? 1 : 0);

    const auto lines = trace.lines();
    // Every case gives the same six lines in the same order: call, open, send, receive, verdict,
    // result. The assertion also protects the fixed indexes used below.
    ASSERT_EQ(lines.size(), 6U);
    for (const auto& l : lines) {
        EXPECT_EQ(l.pid, std::to_string(GetCurrentProcessId()));
        EXPECT_EQ(l.library, "ventrix");
        EXPECT_EQ(l.stamp.size(), 23U) << l.stamp;
    }
    const std::string port = std::to_string(b->port());
    EXPECT_EQ(lines[0].text, "Pelmora_GetRcdTotalNum(port=" + port + ", addr=1)");
    EXPECT_EQ(lines[1].event + " " + lines[1].text, "open " + wine_test::device_name(b->port()));
    // The request is the same for every row because the faults alter only what comes back.
    EXPECT_EQ(lines[2].event + " " + lines[2].text, "send 96 34 55 22 01 FF 36 00 00 00 83");
    EXPECT_EQ(lines[3].event, "receive");
    // Only a good reply is compared byte for byte with what the simulator sent; for a fault the
    // verdict line tells what was wrong with it.
    if (good) {
        ASSERT_EQ(e.replies.size(), 1U);
        EXPECT_EQ(lines[3].text, "22 of 22 bytes: " + hex(e.replies[0]));
    }
    EXPECT_EQ(lines[4].event, "verdict");
    if (c.verdict != nullptr) {
        EXPECT_EQ(lines[4].text, c.verdict);
    } else {
        // The count in the receive line decides which verdicts are acceptable, so the two lines
        // are checked against each other and not against a fixed text.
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

TEST(ShippedDllTrace, NamesAnAbsentPort) {
    constexpr int kAbsentCom = test_support::com::kAbsent;
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    test_support::TraceFile trace("VENTRIX_TRACE");
    // The lambda ignores the port it is handed and calls the absent one, so the simulated line
    // must stay silent, which OnTheLine::Nothing states.
    const ControllerExchange e = b->run(
        [&](int) { return b->calls.call<C::DelAllRcd>(test_support::com::kAbsent, kAddress); },
        OnTheLine::Nothing);
    EXPECT_EQ(e.result, 0);
    // The whole list is compared, so there must be exactly one failed open. Error 2 is the
    // system's "file not found".
    EXPECT_EQ(trace.texts("open-failed"),
              std::vector<std::string>{wine_test::device_name(kAbsentCom) + ": COM" +
                                       std::to_string(kAbsentCom) + " does not exist (error 2)"});
    EXPECT_EQ(e.messages, std::vector<MessageId>{MessageId::OpenPortFailed});
}

// A directory, a file in a missing directory, or the debugger: no file, the same results and
// the same message.
TEST(ShippedDllTrace, ATraceThatCannotBeWrittenChangesNothing) {
    const auto b = make_controller_binding();
    ASSERT_NE(b, nullptr);
    test_support::TraceFile trace("VENTRIX_TRACE");
    const std::filesystem::path dir = trace.dir() / "a-directory";
    std::filesystem::create_directory(dir);
    const std::string missing = (trace.dir() / "missing" / "trace.log").string();
    // The three targets are an existing directory, a path whose parent does not exist, and the
    // word that selects the debugger.
    for (const std::string& target : {dir.string(), missing, std::string("debug")}) {
        SCOPED_TRACE(target);
        trace.point_at(target);
        // A call that succeeds and one that fails are both made for each target, so neither path
        // may depend on the trace being writable.
        EXPECT_EQ(counters(*b).first, kSeededRecords);
        const ControllerExchange absent = b->run(
            [&](int) { return b->calls.call<C::DelAllRcd>(test_support::com::kAbsent, kAddress); },
            OnTheLine::Nothing);
        EXPECT_EQ(absent.result, 0);
        EXPECT_EQ(absent.messages, std::vector<MessageId>{MessageId::OpenPortFailed});
    }
    // After all three rounds nothing may have been left behind: no file inside the directory, no
    // parent created for the missing path, and no file called "debug" in the working directory,
    // which would mean that the word had been taken for a file name.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_FALSE(std::filesystem::exists(trace.dir() / "missing"));
    EXPECT_FALSE(std::filesystem::exists("debug"));
}

}  // namespace
}  // namespace controller_test
