// The shipped native library, loaded the way a host loads it: dlopen and dlsym by name.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace test_support {

// Opens a library in the constructor, throws if that fails, and holds the handle until
// destruction, so a pointer obtained from get must not be called once the object is gone.
class SharedLibrary {
  public:
    explicit SharedLibrary(const std::string& path)
        : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            throw std::runtime_error(std::string("dlopen: ") + dlerror());
        }
    }
    ~SharedLibrary() { dlclose(handle_); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    template <typename Fn>
    Fn* get(const char* name) const {
        void* symbol = dlsym(handle_, name);
        if (symbol == nullptr) {
            throw std::runtime_error(std::string("dlsym: ") + name);
        }
        // A symbol carries no type, so the caller must name the export's exact signature as Fn.
        return reinterpret_cast<Fn*>(symbol);
    }

    bool has(const char* name) const { return dlsym(handle_, name) != nullptr; }

  private:
    void* handle_;
};

}  // namespace test_support
