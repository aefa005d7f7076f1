#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "cli/text_values.h"
#include "tools/common/dynamic_library.h"
#include "tools/common/file_head.h"
#include "tools/common/load_failure.h"

namespace cli {

DynamicLibrary DynamicLibrary::open(const std::string& path, bool global, const Context& context,
                                    std::string& error) {
    // A bare name would send dlopen to the system search path; the tools mean a file.
    const std::string file = path.find('/') == std::string::npos ? concat({"./", path}) : path;
    // RTLD_NOW resolves every function at load, so a missing one fails here and not in a later
    // call.
    void* handle = dlopen(file.c_str(), RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (handle == nullptr) {
        // Read before any other dl call, since dlerror tells only of the latest failure.
        const char* reason = dlerror();
        struct stat info {};
        const bool exists = ::stat(file.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
        const LoadFailure failure = posix_load_failure(reason != nullptr ? reason : "", exists,
                                                       image_bits(file_head(file)));
        error = load_failure_message(path, failure, 8 * static_cast<int>(sizeof(void*)),
                                     context.program);
        return {};
    }
    return {handle, path};
}

DynamicLibrary DynamicLibrary::already_loaded(const std::string& name) {
    // RTLD_NOLOAD makes this a pure lookup: null when the library is not yet in the process.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return handle != nullptr ? DynamicLibrary{handle, name} : DynamicLibrary{};
}

Symbol DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Symbol>(dlsym(handle_, name));
}

std::string program_directory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return "./";
    }
    // readlink writes no terminating zero, so length sets the end. Cutting after the last slash
    // turns /opt/x/tool into /opt/x/.
    std::string text(path, static_cast<std::size_t>(length));
    return text.substr(0, text.rfind('/') + 1);
}

void prepare_console() {}

}  // namespace cli
