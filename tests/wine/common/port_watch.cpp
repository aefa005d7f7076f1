/*
 * Logs the files a module opens and the handles it closes, in call order, in one list for the
 * whole process. watch_handles redirects the module's two KERNEL32 imports to recorders and keeps
 * the previous addresses, through which the recorders do the real work. events_for then picks out
 * the opens of matching names and pairs them with their closes.
 */
#include "tests/wine/common/port_watch.h"

#include <algorithm>

#include "tests/wine/common/iat_patch.h"

namespace wine_test {
namespace {

using CreateFileAFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                      HANDLE);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);

CreateFileAFn g_create_file = nullptr;
CloseHandleFn g_close_handle = nullptr;

HANDLE WINAPI record_create_file(LPCSTR name, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE model) {
    const HANDLE h = g_create_file(name, access, share, security, disposition, flags, model);
    // Recorded after the real call, because the handle is known only then; a failed open is logged
    // too, with INVALID_HANDLE_VALUE.
    handle_events().push_back({HandleEvent::Kind::Open, name != nullptr ? name : "", h, access,
                               share, disposition, flags});
    return h;
}

BOOL WINAPI record_close_handle(HANDLE h) {
    handle_events().push_back({HandleEvent::Kind::Close, "", h, 0, 0, 0, 0});
    return g_close_handle(h);
}

template <typename Fn>
bool patch(HMODULE module, const char* function, void* recorder, Fn& original) {
    void* previous = patch_import(module, "KERNEL32.dll", function, recorder);
    // On a second patch of the same module the previous entry is the recorder itself. Storing it
    // as the original would make the recorder call itself without end.
    if (previous != nullptr && previous != recorder) {
        original = reinterpret_cast<Fn>(previous);
    }
    return previous != nullptr;
}

}  // namespace

std::vector<HandleEvent>& handle_events() {
    static std::vector<HandleEvent> events;
    return events;
}

bool watch_handles(HMODULE module) {
    const bool opens =
        patch(module, "CreateFileA", reinterpret_cast<void*>(&record_create_file), g_create_file);
    const bool closes =
        patch(module, "CloseHandle", reinterpret_cast<void*>(&record_close_handle), g_close_handle);
    return opens || closes;
}

std::vector<HandleEvent> events_for(const std::string& prefix) {
    std::vector<HandleEvent> out;
    std::vector<HANDLE> open;
    for (const HandleEvent& e : handle_events()) {
        if (e.kind == HandleEvent::Kind::Open && e.name.rfind(prefix, 0) == 0) {
            out.push_back(e);
            open.push_back(e.handle);
        } else if (e.kind == HandleEvent::Kind::Close) {
            const auto it = std::find(open.begin(), open.end(), e.handle);
            if (it != open.end()) {
                out.push_back(e);
                // The system may reuse a handle's value after it is closed, so each open is
                // matched with one close only; a later close of the same value counts only after
                // another matching open.
                open.erase(it);
            }
        }
    }
    return out;
}

}  // namespace wine_test
