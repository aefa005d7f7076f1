// The TCP faults under Wine against the shipped DLL, loaded from dist/ as a host loads it; its
// message boxes are recorded through its import table.
#include <windows.h>

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

#include "tests/support/net_faults.h"
#include "tests/wine/common/message_recorder.h"
#include "tests/wine/ventrix/sim_link.h"

namespace net_test {
namespace {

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
    NetFaultBinding b{nullptr, &read_file, &set_port_map, &take_messages};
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
