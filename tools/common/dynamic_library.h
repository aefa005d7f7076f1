// Loading a shared library at run time and finding its exports by name: LoadLibrary and
// GetProcAddress on Windows, dlopen and dlsym elsewhere. Libraries stay loaded until the
// process ends.
#pragma once

#include <string>
#include <string_view>

namespace cli {

using Symbol = void (*)();

class DynamicLibrary {
  public:
    DynamicLibrary() = default;

    // What a load failure message names besides the path.
    struct Context {
        std::string_view program;     // "ventrix-cli", for "use the ... of the windows-x64 build"
        std::string_view dependency;  // a library it is known to need ("mwrf32.dll"), or empty
    };

    // Loads the library file at path; a name without a directory is the file of that name in
    // the current directory, never one the system's search order finds. The library is loaded
    // by its full path, so its own dependencies are found beside it. `global` makes its symbols
    // satisfy libraries loaded later (needed to preload a dependency on POSIX; Windows matches
    // an already loaded module by its file name anyway). On failure, error says why in words.
    static DynamicLibrary open(const std::string& path, bool global, const Context& context,
                               std::string& error);

    // A library this process has already loaded, found by file name; empty if it has none.
    static DynamicLibrary already_loaded(const std::string& name);

    bool loaded() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }
    void* native_handle() const { return handle_; }  // the HMODULE on Windows

    // The export of that name, or null.
    Symbol symbol(const char* name) const;

    // Casts an export to the function type of its declaration.
    template <typename Function>
    Function* function(const char* name) const {
        return reinterpret_cast<Function*>(symbol(name));
    }

  private:
    DynamicLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_ = nullptr;
    std::string path_;
};

// The directory that holds the running program, with a trailing separator.
std::string program_directory();

// The file name a library has on this platform.
struct LibraryNames {
    std::string_view windows;  // "Ventrix.dll"
    std::string_view posix;    // "libventrix.so"
};
#if defined(_WIN32)
inline constexpr bool kWindowsLibraryNames = true;
#else
inline constexpr bool kWindowsLibraryNames = false;
#endif
inline std::string_view native_name(const LibraryNames& names) {
    return kWindowsLibraryNames ? names.windows : names.posix;
}

// Makes standard output carry the bytes the program writes (no newline translation).
void prepare_console();

}  // namespace cli
