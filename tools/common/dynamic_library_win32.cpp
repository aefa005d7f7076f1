#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "tools/common/dynamic_library.h"
#include "tools/common/text_values.h"

namespace cli {

namespace {

std::string last_error_text(const std::string& path) {
    const DWORD code = GetLastError();
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    std::string_view reason(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.remove_suffix(1);
    }
    return concat({"cannot load ", path, " (error ", std::to_string(code),
                   reason.empty() ? "" : ": ", reason, ")"});
}

}  // namespace

DynamicLibrary DynamicLibrary::open(const std::string& path, bool /*global*/, std::string& error) {
    HMODULE module = nullptr;
    if (path.find_first_of("\\/") == std::string::npos) {
        module = LoadLibraryA(path.c_str());
    } else {
        // With a full path the library's own directory is searched for its dependencies, so a
        // Tagwell.dll given by --lib finds the mwrf32.dll deployed beside it.
        char full[MAX_PATH];
        const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
        if (length == 0 || length >= sizeof full) {
            error = concat({"path too long: ", path});
            return {};
        }
        module = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module == nullptr) {
        error = last_error_text(path);
        return {};
    }
    return {module, path};
}

DynamicLibrary DynamicLibrary::already_loaded(const std::string& name) {
    HMODULE module = GetModuleHandleA(name.c_str());
    return module != nullptr ? DynamicLibrary{module, name} : DynamicLibrary{};
}

Symbol DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    // Through the generic function type, which the compiler accepts as a cast target.
    return reinterpret_cast<Symbol>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
}

std::string program_directory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return ".\\";
    }
    std::string text(path, length);
    return text.substr(0, text.find_last_of("\\/") + 1);
}

void prepare_console() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace cli
