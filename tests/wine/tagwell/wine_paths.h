// Where the shipped files are, seen from the tests' working directory build/<target>/dist/.
#pragma once

#include <windows.h>

#include <string>

namespace wine_paths {

inline std::string in_working_directory(const char* relative) {
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, dir);
    return std::string(dir) + "\\" + relative;
}

inline std::string tagwell() {
    return in_working_directory("Tagwell.dll");
}

inline std::string simulated_reader() {
    return in_working_directory("sim\\mwrf32.dll");
}

}  // namespace wine_paths
