// What differs between the tools' builds, as data the shared code reads: one definition for
// each platform (build_facts_posix.cpp, build_facts_win32.cpp), chosen by the build.
#pragma once

#include <string_view>

namespace cli {

// The build whose tools load libraries made for bits-bit programs ("windows-x64"); empty where
// the system has one build for all.
std::string_view build_for_bits(int bits);

}  // namespace cli
