// One counters read through a COM port mapped to url for the call, from the static core.
#pragma once

#include <string>

#include "controller/ventrix.h"
#include "tests/support/com_numbers.h"
#include "tests/support/trace_file.h"

namespace net_test {

// The call's result; the first counter in *first when it succeeded.
inline int total_through(const std::string& url, long* first = nullptr) {
    constexpr int kPort = test_support::com::kMapped;
    const std::string map = "COM" + std::to_string(kPort) + "=" + url;
    test_support::set_variable("VENTRIX_PORTS", &map);
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    const int result = Pelmora_GetRcdTotalNum(kPort, 1, &a, &b, &c);
    test_support::set_variable("VENTRIX_PORTS", nullptr);
    if (first != nullptr) {
        *first = result == 1 ? static_cast<long>(a) : -1;
    }
    return result;
}

}  // namespace net_test
