// The console's HTTP side: the page, the JSON API and the event stream, on one address. The
// handlers only read and change the bench through BenchConsole; nothing here parses HTTP or
// JSON by hand.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "tools/bench/console/bench_console.h"

namespace httplib {
class Server;
}

namespace bench {

class ConsoleServer {
  public:
    // Worker threads: each open event stream holds one, so there are more than the hub admits.
    static constexpr std::size_t kWorkers = 64;

    explicit ConsoleServer(BenchConsole& console);
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    // Binds and starts serving on its own thread; port 0 picks a free one. Returns the port;
    // throws std::runtime_error when the address cannot be bound.
    int start(const std::string& address, int port);
    void stop();

  private:
    void add_routes();
    void add_controller_routes();
    void add_reader_routes();
    void add_card_routes();

    BenchConsole& console_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

}  // namespace bench
