// The COM numbers the tests use, each named for its role. A number matters where two users
// can meet: the build's one Wine prefix, where each simulator fixture links dosdevices/com<N>
// while other tests run beside it; a port mapped by VENTRIX_PORTS, whose calls must open no
// device; and the absent port, which nothing may serve. Native tests serve COM<N> in a
// temporary directory of their own, and share kNative.
//
// CMake reads these too (fee_com_number in tests/CMakeLists.txt): keep each on a line of its
// own as `inline constexpr int kName = N;`.
#pragma once

#include <algorithm>
#include <array>

namespace test_support::com {

// A native test's simulator, linked as COM<N> in the test's own directory.
inline constexpr int kNative = 7;
// A port mapped by VENTRIX_PORTS to a simulator the test started on loopback.
inline constexpr int kMapped = 9;
// The shipped DLL's scenarios under Wine: above 9, reached only as \\.\COM12.
inline constexpr int kWineDllScenarios = 12;
// The static core's scenarios under Wine.
inline constexpr int kWineCoreScenarios = 13;
// The shipped DLL's wire scenarios under Wine, mapped to the native simulator on loopback.
inline constexpr int kWineMappedScenarios = 15;
// Mapped to the fault server's endpoints, and a second port mapped beside it.
inline constexpr int kNetFaults = 21;
inline constexpr int kNetFaultsBeside = 22;
// The C host example under Wine.
inline constexpr int kWineCHost = 23;
// The monitor between the shipped DLL under Wine and the simulator, on time and late.
inline constexpr int kWineMonitor = 25;
inline constexpr int kWineMonitorLate = 26;
// Exists nowhere, not among the serial ports a new Wine prefix maps either.
inline constexpr int kAbsent = 250;

inline constexpr std::array kEveryRole{
    kNative,    kMapped,          kWineDllScenarios, kWineCoreScenarios, kWineMappedScenarios,
    kNetFaults, kNetFaultsBeside, kWineCHost,        kWineMonitor,       kWineMonitorLate,
    kAbsent};

constexpr bool all_distinct(std::array<int, kEveryRole.size()> numbers) {
    std::sort(numbers.begin(), numbers.end());
    return std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
}
// Roles meet in one prefix or one process: a fixture's device must not answer for another's
// port, a mapped port must be no device, and the absent port must stay absent.
static_assert(all_distinct(kEveryRole), "two roles share a COM number");

}  // namespace test_support::com
