// Runs one row of the command table: payload built from the arguments, one exchange (or one
// write for a write-only command), the reply bytes the row names copied out on success.
#pragma once

#include <cstdint>

#include "controller/command_table.h"
#include "controller/exchange_verdict.h"

namespace ventrix {

// On a valid reply copies the row's reply slice to out; otherwise leaves out
// untouched and says where the exchange ended. address counts only in its low 8 bits.
ExchangeVerdict run_command(CommandId id, int port, int address, const CommandArgs& args,
                            std::uint8_t* out);

// Sends a write-only command's frame to address 0x00 and reads nothing: ok() when the write
// succeeded.
ExchangeVerdict send_write_only(CommandId id, int port, const CommandArgs& args);

}  // namespace ventrix
