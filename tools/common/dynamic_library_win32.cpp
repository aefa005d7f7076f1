#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "cli/text_values.h"
#include "tools/common/dynamic_library.h"
#include "tools/common/file_head.h"
#include "tools/common/load_failure.h"

namespace cli {

namespace {

std::string system_words(DWORD code) {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    return text;
}

bool is_file(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

DynamicLibrary DynamicLibrary::open(const std::string& path, bool /*global*/,
                                    const Context& context, std::string& error) {
    // Always by full path: a bare name means the file in the current directory (not whatever the
    // DLL search order finds), and the library's own directory is then searched for its
    // dependencies, so a Tagwell.dll finds the mwrf32.dll deployed beside it.
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        error = concat({"cannot load ", quoted(path), ": the path is too long"});
        return {};
    }
    HMODULE module = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        const DWORD code = GetLastError();
        const LoadFailure failure =
            windows_load_failure(code, is_file(full), image_bits(file_head(full)),
                                 system_words(code), context.dependency);
        error = load_failure_message(path, failure, 8 * static_cast<int>(sizeof(void*)),
                                     context.program);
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
