// The TCP faults under Wine against the shipped DLL, loaded from dist/ as a host loads it; its
// message boxes are recorded through its import table.
#include <windows.h>

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>

#include "controller/com_port.h"
#include "tests/support/com_numbers.h"
#include "tests/support/net_faults.h"
#include "tests/wine/common/message_recorder.h"
#include "tests/wine/ventrix/sim_link.h"

namespace net_test {
namespace {

constexpr int kAbsent = test_support::com::kAbsent;
constexpr int kMapped = test_support::com::kNetFaults;

// kMapped's entry, to a loopback port where nothing listens.
std::string nothing_listens() {
    return "COM" + std::to_string(kMapped) + "=tcp://127.0.0.1:1";
}

std::string read_file(const std::string& unix_path) {
    std::ifstream in(wine_test::windows_path(unix_path));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void set_port_map(const char* map) {
    SetEnvironmentVariableA("VENTRIX_PORTS", map);
}

std::size_t take_messages() {
    const std::size_t n = wine_test::recorded_boxes().size();
    wine_test::recorded_boxes().clear();
    return n;
}

std::optional<NetFaultBinding> load() {
    const std::string path = wine_test::windows_path(wine_test::environment("VENTRIX_DLL"));
    HMODULE dll = LoadLibraryA(path.c_str());
    if (dll == nullptr || !wine_test::record_message_boxes(dll)) {
        return std::nullopt;
    }
    // The shipped library's budget.
    NetFaultBinding b{nullptr, &read_file, &set_port_map, &take_messages, ventrix::kReadBudgetMs};
    b.total = reinterpret_cast<decltype(b.total)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "Pelmora_GetRcdTotalNum")));
    return b.total != nullptr ? std::optional<NetFaultBinding>(b) : std::nullopt;
}

}  // namespace

const NetFaultBinding* net_fault_binding() {
    static const std::optional<NetFaultBinding> b = load();
    if (!b) {
        ADD_FAILURE() << "Ventrix.dll did not load, patch or resolve";
        return nullptr;
    }
    return &*b;
}

}  // namespace net_test

namespace net_test {
namespace {

// The socket library comes into the process only with the first mapped port: a call on an
// unmapped port (or with no map at all) leaves it out. This program imports nothing but
// KERNEL32 and msvcrt itself, so whatever loads ws2_32 is the DLL.
TEST(NetWinsock, LoadedOnlyWhenAMappedPortIsOpened) {
    const NetFaultBinding* b = net_fault_binding();
    ASSERT_NE(b, nullptr);
    unsigned a = 0;
    unsigned s = 0;
    unsigned t = 0;
    b->set_port_map(nullptr);
    EXPECT_EQ(b->total(kAbsent, 1, &a, &s, &t), 0);  // no such serial port
    b->set_port_map(nothing_listens().c_str());
    EXPECT_EQ(b->total(kAbsent, 1, &a, &s, &t), 0);  // a port the map does not name
    EXPECT_EQ(GetModuleHandleA("ws2_32.dll"), nullptr);
    EXPECT_EQ(b->total(kMapped, 1, &a, &s, &t), 0);  // mapped; nothing listens on port 1
    EXPECT_NE(GetModuleHandleA("ws2_32.dll"), nullptr);
    b->set_port_map(nullptr);
    b->take_messages();
}

}  // namespace
}  // namespace net_test

namespace net_test {
namespace {

// The DLL writes the numeric address it tried into the trace with its own text routines, not
// the C library's printf: a refused connect names it as the native library does.
TEST(NetWinsock, ARefusedConnectNamesTheAddressItTried) {
    const NetFaultBinding* b = net_fault_binding();
    ASSERT_NE(b, nullptr);
    char dir[MAX_PATH] = {};
    char path[MAX_PATH] = {};
    ASSERT_NE(GetTempPathA(sizeof dir, dir), 0U);
    ASSERT_NE(GetTempFileNameA(dir, "vtr", 0, path), 0U);  // an empty file of the test's own
    SetEnvironmentVariableA("VENTRIX_TRACE", path);
    b->set_port_map(nothing_listens().c_str());
    unsigned a = 0;
    unsigned s = 0;
    unsigned t = 0;
    EXPECT_EQ(b->total(kMapped, 1, &a, &s, &t), 0);  // nothing listens on port 1
    SetEnvironmentVariableA("VENTRIX_TRACE", nullptr);
    b->set_port_map(nullptr);
    b->take_messages();
    std::ifstream in(path);
    std::ostringstream trace;
    trace << in.rdbuf();
    in.close();
    DeleteFileA(path);
    EXPECT_NE(trace.str().find("tcp://127.0.0.1:1 refused the connection at 127.0.0.1:1: "),
              std::string::npos)
        << trace.str();
}

}  // namespace
}  // namespace net_test
