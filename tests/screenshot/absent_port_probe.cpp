// Loads the shipped Ventrix.dll as a host does and asks it for a port that does not exist, so the
// DLL's own MessageBoxA shows the open-failure box. The exit code is the export's result (0 when
// the call failed as it should), or one of the codes below when the setting itself is wrong.
#include <windows.h>

#include <cstdio>

#include "controller/ventrix.h"

namespace {

// Distinct from any result the export returns (0 or 1).
enum ExitCode : int {
    kWrongCodePage = 10,  // the GBK text would be shown as "?"
    kNoLibrary = 11,
    kNoExport = 12,
};

constexpr int kAbsentPort = 250;
constexpr int kAddress = 1;

using DelAllRcdFn = int(VENTRIX_CALL*)(int, int);

}  // namespace

int main() {
    const UINT acp = GetACP();
    if (acp != 936) {
        std::printf("ANSI code page is %u, not 936\n", acp);
        return kWrongCodePage;
    }
    HMODULE dll = LoadLibraryA("Ventrix.dll");
    if (dll == nullptr) {
        std::printf("Ventrix.dll not loaded (error %lu)\n", GetLastError());
        return kNoLibrary;
    }
    auto del_all = reinterpret_cast<DelAllRcdFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "Pelmora_DelAllRcd")));
    if (del_all == nullptr) {
        std::printf("Pelmora_DelAllRcd not exported\n");
        return kNoExport;
    }
    const int result = del_all(kAbsentPort, kAddress);
    std::printf("Pelmora_DelAllRcd(%d, %d) returned %d\n", kAbsentPort, kAddress, result);
    std::fflush(stdout);
    return result;
}
