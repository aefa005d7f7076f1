// The scenarios under Wine against the shipped DLL, loaded from dist/ as a host loads it and
// called through GetProcAddress; its message boxes and port opens and closes are watched
// through its import table. Every box must be a plain one of no window, with the caption.
#include <windows.h>

#include <optional>
#include <string>

#include "tests/wine/common/message_recorder.h"
#include "tests/wine/common/port_watch.h"
#include "tests/wine/ventrix/sim_binding.h"

namespace controller_test {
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

class DllBinding : public wine_test::SimBinding {
  protected:
    void clear_messages() override { wine_test::recorded_boxes().clear(); }

    std::vector<platform::MessageId> take_messages() override {
        return wine_test::take_recorded_messages();
    }
};

}  // namespace

bool binding_has_internal_commands() {
    return false;
}

std::chrono::milliseconds binding_read_budget() {
    return kShippedReadBudget;
}

std::unique_ptr<ControllerBinding> make_controller_binding() {
    static const std::optional<ControllerCalls> exports = load_exports();
    if (!exports) {
        ADD_FAILURE() << "Ventrix.dll did not load, patch or resolve";
        return nullptr;
    }
    auto b = std::make_unique<DllBinding>();
    b->calls = *exports;
    return b->reset() ? std::move(b) : nullptr;
}

}  // namespace controller_test
