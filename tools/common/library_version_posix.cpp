#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <memory>

#include "project_version.h"
#include "tools/common/library_version.h"

namespace cli {

LibraryFile describe_loaded(const DynamicLibrary& library, bool own) {
    LibraryFile file;
    link_map* map = nullptr;
    if (dlinfo(library.native_handle(), RTLD_DI_LINKMAP, static_cast<void*>(&map)) != 0 ||
        map == nullptr || map->l_name == nullptr) {
        return file;
    }
    // The loader's name for it, made absolute: a library found through a search path or
    // given as a relative --lib.
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(map->l_name, nullptr),
                                                           &std::free);
    file.path = real ? real.get() : map->l_name;
    if (own) {
        file.version = FEE_PROJECT_VERSION " (the package's)";
    }
    return file;
}

}  // namespace cli
