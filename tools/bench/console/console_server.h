// The console's HTTP side: the page, the JSON API and the event stream, on one address. The
// handlers only read and change the bench through BenchConsole; nothing here parses HTTP or
// JSON by hand.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tools/bench/console/bench_console.h"
#include "tools/bench/console/connection_gate.h"
#include "tools/bench/console/door_policy.h"
#include "tools/bench/console/listen_socket.h"
#include "tools/bench/console/login_code.h"
#include "tools/bench/console/worker_lane.h"

namespace fee_bench::console {

struct HttpService;
struct HttpResponse;

class ConsoleServer {
  public:
    // Workers of each lane. Every open event stream holds one, so that lane has a few more
    // than the hub admits, to answer the ones it turns away.
    static constexpr std::size_t kStreamWorkers = EventHub::kDefaultClientLimit + 4;
    static constexpr std::size_t kReadWorkers = 8;
    static constexpr std::size_t kChangeWorkers = 8;

    explicit ConsoleServer(BenchConsole& console);
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    // Serves on the socket (bound to address; the server takes it). Requests must name the
    // console in their Host (the address, localhost, 127.0.0.1, [::1] or one of extra_hosts)
    // and carry the token when there is one; login_code lets one visit in without it, once.
    // Returns the port.
    int start(const ListenSocket& socket, const std::string& address,
              const std::vector<std::string>& extra_hosts, const std::string& token,
              const std::string& login_code);
    void stop();

  private:
    void add_door();
    void enter_with_code(std::string_view code, HttpResponse& res);
    void add_routes();
    void add_controller_routes();
    void add_reader_routes();
    void add_card_routes();
    bool hand_on(Connection& connection, Lane lane);
    void serve(Connection connection, Lane lane);

    BenchConsole& console_;
    std::unique_ptr<HttpService> http_;
    DoorPolicy door_;
    std::unique_ptr<LoginCode> login_code_;
    std::atomic<bool> stopping_ = false;
    std::unique_ptr<ConnectionGate> gate_;
    std::array<std::unique_ptr<WorkerLane>, 3> lanes_;
};

}  // namespace fee_bench::console
