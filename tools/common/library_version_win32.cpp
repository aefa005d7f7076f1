/*
 * Asks Windows for the path of a loaded module, then reads the version resource of the file at
 * that path. What cannot be found stays an empty string, which library_version_line puts into
 * words. The library must be loaded: for a null handle GetModuleFileNameA gives the program's own
 * path.
 */
#include <windows.h>

#include <vector>

#include "tools/common/library_version.h"

namespace cli {

namespace {

std::string module_path(HMODULE module) {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD size = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) {
            return {};
        }
        // A size equal to the buffer means the path was cut off, so the buffer doubles (260, 520,
        // 1040) and the call is repeated.
        if (size < path.size()) {
            return {path.data(), size};
        }
        path.resize(path.size() * 2);
    }
}

// The fixed part of the version resource: four numbers, whatever the resource's language.
std::string resource_version(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) {
        return {};
    }
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) {
        return {};
    }
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        return {};
    }
    // This points into block, which must outlive every use of info.
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    const auto part = [](DWORD word, int shift) {
        return std::to_string((word >> shift) & 0xFFFF);
    };
    // Each DWORD packs two numbers, high half first: 0x00010002 and 0x00030000 give 1.2.3.0.
    return part(info->dwFileVersionMS, 16) + "." + part(info->dwFileVersionMS, 0) + "." +
           part(info->dwFileVersionLS, 16) + "." + part(info->dwFileVersionLS, 0);
}

}  // namespace

// The resource speaks for any file, the package's or not.
LibraryFile describe_loaded(const DynamicLibrary& library, bool /*own*/) {
    LibraryFile file;
    file.path = module_path(static_cast<HMODULE>(library.native_handle()));
    if (!file.path.empty()) {
        file.version = resource_version(file.path);
    }
    return file;
}

}  // namespace cli
