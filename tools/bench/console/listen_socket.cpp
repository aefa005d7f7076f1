/*
 * Opens the console's listening socket and reports the port really bound, giving a port already in
 * use its own exception type so that a caller can tell it from other failures.
 */
#include "tools/bench/console/listen_socket.h"

#include "netio/listen_stream.h"

namespace fee_bench::console {
namespace {

constexpr int kBacklog = 128;

}  // namespace

ListenSocket listen_on(const std::string& address, int port) {
    netio::StreamListener listener = netio::listen_stream(address, port, kBacklog);
    if (!listener.unresolved.empty()) {
        throw std::runtime_error("cannot listen on " + address + ": " + listener.unresolved);
    }
    if (listener.socket) {
        const int bound = netio::local_port(listener.socket.get());
        // Ownership passes to the caller here: ListenSocket holds a plain handle and closes
        // nothing itself. The port is read before this, while the listener still has the socket.
        return {listener.socket.release(), bound};
    }
    if (netio::address_in_use(listener.error)) {
        throw PortInUse(port);
    }
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                             netio::error_text(listener.error));
}

}  // namespace fee_bench::console
