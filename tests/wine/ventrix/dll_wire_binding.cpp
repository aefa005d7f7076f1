// The wire scenarios under Wine against the shipped DLL, loaded from dist/ as a host loads it
// and called through GetProcAddress; its message boxes and port opens and closes are watched
// through its import table.
#include <windows.h>

#include <string>

#include "tests/wine/common/message_recorder.h"
#include "tests/wine/common/port_watch.h"
#include "tests/wine/ventrix/wire_bindings.h"

namespace wire_test {
namespace {

// The ten exports, resolved once per process; nullopt when the DLL does not load, patch or
// resolve.
std::optional<ControllerCalls> load_exports() {
    const std::string path = wine_test::windows_path(wine_test::environment("VENTRIX_DLL"));
    HMODULE dll = LoadLibraryA(path.c_str());
    if (dll == nullptr || !wine_test::record_message_boxes(dll) || !wine_test::watch_handles(dll)) {
        return std::nullopt;
    }
    ControllerCalls c;
    const bool all = resolve_exports(
        [dll](const char* name) { return reinterpret_cast<void*>(GetProcAddress(dll, name)); }, c);
    return all ? std::optional<ControllerCalls>(c) : std::nullopt;
}

class DllWireBinding : public wine_test::SimWireBinding {
  protected:
    void clear_messages() override { wine_test::recorded_boxes().clear(); }
    std::size_t messages_shown() const override { return wine_test::recorded_boxes().size(); }
};

}  // namespace

bool wire_binding_has_internal_commands() {
    return false;
}

std::unique_ptr<WireBinding> make_wire_binding() {
    static const std::optional<ControllerCalls> exports = load_exports();
    if (!exports) {
        ADD_FAILURE() << "Ventrix.dll did not load, patch or resolve";
        return nullptr;
    }
    auto b = std::make_unique<DllWireBinding>();
    b->calls = *exports;
    return b;
}

}  // namespace wire_test
