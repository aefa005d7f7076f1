// ventrix-sim --help, made from the option rows: what this system cannot serve is left out of
// it (and refused with its reason when given).
#pragma once

#include <string>

namespace sim {

std::string program_help();

}  // namespace sim
