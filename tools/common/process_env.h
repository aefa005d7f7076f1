// The few process facts the tools need that differ between Windows and POSIX.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace cli {

// The variable's value in this process's environment, if it is set.
std::optional<std::string> environment_value(const char* name);

// Sets the variable for this process (and what it loads, which reads it on each call).
void set_environment_value(const char* name, const std::string& value);

long process_id();

// Creates an empty file of this process's own in the temporary directory; empty on failure.
std::string make_temporary_file(const char* stem);

void remove_file(const std::string& path);

// Opens a regular file for reading ("rb") without following a symbolic link and without
// waiting on a FIFO; nullptr for anything else.
std::FILE* open_regular_file(const std::string& path);

}  // namespace cli
