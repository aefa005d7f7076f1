#include <windows.h>

#include <cstdio>
#include <string>

#include "tools/common/import_patch_win32.h"
#include "tools/common/library_messages.h"

namespace cli {

namespace {

// The libraries write their messages in GBK (code page 936), whatever the system's code page.
constexpr UINT kGbk = 936;

std::string gbk_to_utf8(const char* text) {
    if (text == nullptr || *text == '\0') {
        return {};
    }
    const int wide_length = MultiByteToWideChar(kGbk, 0, text, -1, nullptr, 0);
    if (wide_length <= 0) {
        return text;
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(kGbk, 0, text, -1, wide.data(), wide_length);
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return text;
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length - 1));  // without the terminating zero
    return utf8;
}

// Stands in for MessageBoxA: the line the POSIX build prints, and the answer a person
// dismissing the box gives.
int WINAPI message_line(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT /*type*/) {
    const std::string line = gbk_to_utf8(caption) + ": " + gbk_to_utf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return IDOK;
}

}  // namespace

bool print_library_messages(const DynamicLibrary& library) {
    auto* module = static_cast<HMODULE>(library.native_handle());
    return module != nullptr && patch_import(module, "user32.dll", "MessageBoxA",
                                             reinterpret_cast<void*>(&message_line)) != nullptr;
}

}  // namespace cli
