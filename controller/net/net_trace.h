// The trace events of a mapped port, in words: which endpoint, how the connect went and what
// the server answered in the Telnet negotiation. Nothing is written while tracing is off.
#pragma once

#include <cstddef>

#include "controller/net/tcp_socket.h"
#include "controller/port_map.h"
#include "controller/telnet_codec.h"

namespace ventrix {

// "COM3: port map entry 'COM3=ftp://x:1' refused: unknown scheme (...)"
void trace_map_refused(int port, const MapEntry& entry, MapRefusal why);
void trace_map_stray(const MapEntry& entry, MapRefusal why);
void trace_map_too_long(int port, std::size_t size);
// "tcp://127.0.0.1:7481 for COM3 (VENTRIX_PORTS)"
void trace_net_open(int port, const Endpoint& endpoint);
// "127.0.0.1:7481 in 0.214 ms"
void trace_connected(const tcp::ConnectOutcome& outcome, double ms);
// "COM3: tcp://127.0.0.1:7481 refused the connection (error 111)"
void trace_connect_failed(int port, const Endpoint& endpoint, const tcp::ConnectOutcome& outcome,
                          double ms);
// "sent WILL BINARY, ...": what the greeting asked for and set.
void trace_greeting(const std::uint8_t* greeting, std::size_t count);
// "server: DO COM-PORT-OPTION", for the first command of each kind in the call; the repeats
// are counted for trace_read_end.
void trace_server_command(const telnet::Command& command);
// After a read, when the server sent commands that were counted and not written, or left one
// unfinished: "server: 52000 bytes during the read, 0 of them data; NOP 25999 more times".
void trace_read_end(std::size_t bytes, std::size_t data_bytes, bool command_unfinished);
// "COM3: the server refused COM-PORT-OPTION: the line cannot be set to 9600 8N1"
void trace_com_port_refused(int port, const Endpoint& endpoint);
// "dropped 30 bytes that arrived before the request: a late reply to an earlier call? 96 34 ..."
// (count in all; the first shown of them as they came)
void trace_dropped_early(std::size_t count, const std::uint8_t* first, std::size_t shown);
// "closed by the server after 3 data bytes" / "reset after 3 data bytes (error 104)"
void trace_connection_end(tcp::IoEnd end, unsigned long error, std::uint32_t received);

}  // namespace ventrix
