// Runs one row of the command table: payload built from the arguments, one exchange (or one
// write for a write-only command), the reply bytes the row names copied out on success.
#pragma once

#include <cstdint>

#include "controller/command_table.h"

namespace ventrix {

// Returns 1 on a valid reply and copies the row's out_length reply bytes to out; 0 otherwise,
// with out untouched. address counts only in its low 8 bits.
int run_command(CommandId id, int port, int address, const CommandArgs& args, std::uint8_t* out);

// Sends a write-only command's frame to address 0x00 and reads nothing: 1 when the write
// succeeded.
int send_write_only(CommandId id, int port, const CommandArgs& args);

}  // namespace ventrix
