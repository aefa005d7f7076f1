#include "tools/bench/console/console_server.h"

#include <httplib.h>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "numbers/number_text.h"
#include "reader/trailer.h"
#include "sim/bench/reader_faults.h"
#include "sim/controller/faults.h"
#include "tools/bench/console/api_body.h"
#include "tools/bench/console/console_page.h"
#include "tools/bench/console/gathered_stream.h"

namespace fee_bench::console {

// The HTTP library's parsing, routing and answering, handed one gathered request at a time:
// the console does its own listening and waiting.
class RequestServer : public httplib::Server {
  public:
    bool serve(httplib::Stream& stream, bool close, bool& closed) {
        return process_request(stream, close, closed, nullptr);
    }
    // Streamed answers go on while this is a valid socket.
    void set_listening(int fd) { svr_sock_ = fd; }
};

namespace {

using Handler = std::function<Json(const httplib::Request&)>;
// How long an event stream stays silent before it sends a comment line.
constexpr std::chrono::milliseconds kStreamIdle{1000};

void send_json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(to_text(body), "application/json");
}

// Requests that change state must say they carry JSON: a page of another origin cannot send
// that without the browser asking this server first, which it does not answer.
void require_json(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("application/json", 0) != 0) {
        throw ApiError(415, "the body must be sent as application/json");
    }
}

httplib::Server::Handler wrap(Handler handler, bool changes) {
    return [handler = std::move(handler), changes](const httplib::Request& req,
                                                   httplib::Response& res) {
        try {
            if (changes) {
                require_json(req);
            }
            send_json(res, 200, handler(req));
        } catch (const ApiError& e) {
            send_json(res, e.status(), {{"error", e.what()}});
        } catch (const std::exception& e) {
            send_json(res, 500, {{"error", e.what()}});
        }
    };
}

std::uint64_t query_number(const httplib::Request& req, const char* name, std::uint64_t fallback,
                           std::uint64_t max) {
    if (!req.has_param(name)) {
        return fallback;
    }
    const numbers::ParsedNumber number =
        numbers::parse_unsigned(req.get_param_value(name), max, numbers::Radix::DecimalOnly);
    if (number.outcome != numbers::NumberText::Ok) {
        throw ApiError(400, std::string("query parameter \"") + name +
                                "\" must be a whole number up to " + std::to_string(max));
    }
    return number.value;
}

Json ok() {
    return {{"ok", true}};
}

// What the page offers in its fault menus: the controller's faults with their numbers' ranges
// and the reader's faults in words.
Json fault_menu() {
    Json controller = Json::array();
    for (const sim::FaultChoice& c : sim::fault_choices()) {
        controller.push_back({{"name", c.name},
                              {"takes_number", c.takes_number},
                              {"needs_number", c.needs_number},
                              {"default", c.default_number},
                              {"min", c.min_number},
                              {"max", c.max_number}});
    }
    Json reader = Json::array();
    for (const simbench::ReaderFault& f : simbench::reader_faults()) {
        reader.push_back({{"name", f.name}, {"words", f.words}, {"status", f.status}});
    }
    return {{"controller", controller}, {"reader", reader}};
}

}  // namespace

ConsoleServer::ConsoleServer(BenchConsole& console)
    : console_(console), server_(std::make_unique<RequestServer>()) {
    server_->set_payload_max_length(kMaxBodyBytes);
    server_->set_write_timeout(5, 0);
    server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            const char* what = res.status == 413   ? "the request body is larger than 65536 bytes"
                               : res.status == 404 ? "no such resource"
                                                   : "bad request";
            send_json(res, res.status, {{"error", what}});
        }
    });
    add_routes();
}

ConsoleServer::~ConsoleServer() {
    stop();
}

int ConsoleServer::start(const ListenSocket& socket, const std::string& address,
                         const std::vector<std::string>& extra_hosts, const std::string& token) {
    door_ = door_policy(address, socket.port, extra_hosts, token);
    add_door();
    server_->set_listening(socket.fd);
    const std::array<std::size_t, 3> workers = {kStreamWorkers, kReadWorkers, kChangeWorkers};
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        const auto lane = static_cast<Lane>(i);
        lanes_.at(i) = std::make_unique<WorkerLane>(
            workers.at(i),
            [this, lane](Connection connection) { serve(std::move(connection), lane); });
    }
    gate_ = std::make_unique<ConnectionGate>(
        socket.fd, kMaxBodyBytes,
        [this](Connection& connection, Lane lane) { return hand_on(connection, lane); });
    gate_->start();
    return socket.port;
}

void ConsoleServer::stop() {
    stopping_ = true;
    server_->set_listening(-1);  // streamed answers end at their next piece
    console_.hub().close();      // and the event streams' waits end now
    if (gate_) {
        gate_->stop();
    }
    for (std::unique_ptr<WorkerLane>& lane : lanes_) {
        if (lane) {
            lane->stop();
        }
    }
}

bool ConsoleServer::hand_on(Connection& connection, Lane lane) {
    return lanes_.at(static_cast<std::size_t>(lane))->push(connection);
}

// One request. Its answer goes out as far as the client takes it at once; the gate sends the
// rest on, and waits for the next request on a connection kept alive. Event streams, which
// write for as long as they stay open, wait for their client instead.
void ConsoleServer::serve(Connection connection, Lane lane) {
    const std::string_view request =
        std::string_view(connection.bytes).substr(0, connection.request_bytes);
    GatheredStream stream(connection.fd, request,
                          lane == Lane::Streams ? nullptr : &connection.out);
    bool closed = false;
    const bool answered = server_->serve(stream, stopping_, closed);
    const bool kept_alive = answered && !closed && !stopping_ && stream.read_whole();
    if (!kept_alive && (!answered || stopping_ || connection.out.empty())) {
        close_connection(connection);
        return;
    }
    connection.close_after = !kept_alive;
    connection.bytes.erase(0, connection.request_bytes);
    connection.request_bytes = 0;
    gate_->give_back(std::move(connection));
}

// Before any route: the Host, the Origin of a change, and the token.
void ConsoleServer::add_door() {
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const auto header = [&req](const char* name) -> std::optional<std::string> {
            if (!req.has_header(name)) {
                return std::nullopt;
            }
            return req.get_header_value(name);
        };
        const std::optional<std::string> host = header("Host");
        const std::optional<std::string> origin = header("Origin");
        const std::string authorization = header("Authorization").value_or("");
        const std::string cookie = header("Cookie").value_or("");
        const std::optional<std::string> query_token =
            req.has_param("token") ? std::optional(req.get_param_value("token")) : std::nullopt;
        DoorRequest door{req.method,    req.path, host,           origin,
                         authorization, cookie,   req.local_addr, query_token};
        const DoorVerdict verdict = judge_request(door_, door);
        switch (verdict.kind) {
            case DoorVerdict::Kind::Pass:
                return httplib::Server::HandlerResponse::Unhandled;
            case DoorVerdict::Kind::Refuse:
                send_json(res, verdict.status, {{"error", verdict.message}});
                break;
            case DoorVerdict::Kind::EnterWithToken:
                // The token leaves the address bar: from here on the cookie carries it.
                res.status = 303;
                res.set_header("Location", "/");
                res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + door_.token +
                                                 "; Path=/; HttpOnly; SameSite=Strict");
                break;
        }
        return httplib::Server::HandlerResponse::Handled;
    });
}

void ConsoleServer::add_routes() {
    for (const PageFile& file : page_files()) {
        server_->Get(file.path, [&file](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(file.text, file.type);
        });
    }
    server_->Get("/api/state",
                 wrap([this](const httplib::Request&) { return console_.state(); }, false));
    server_->Get("/api/frames", wrap(
                                    [this](const httplib::Request& req) {
                                        const auto after =
                                            query_number(req, "after", 0, UINT64_MAX);
                                        const auto limit = query_number(req, "limit", 500, 5000);
                                        return console_.frames(after, limit);
                                    },
                                    false));
    server_->Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
        std::shared_ptr<EventHub::Client> client = console_.hub().subscribe();
        if (!client) {
            send_json(res, 503, {{"error", "too many event streams are open"}});
            return;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [client](std::size_t, httplib::DataSink& sink) {
                const std::optional<std::string> text = client->next(kStreamIdle);
                if (!text) {
                    sink.done();
                    return true;
                }
                return sink.write(text->data(), text->size());
            },
            [this, client](bool) { console_.hub().unsubscribe(client); });
    });
    server_->Get("/api/faults", wrap([](const httplib::Request&) { return fault_menu(); }, false));
    add_controller_routes();
    add_reader_routes();
    add_card_routes();
}

void ConsoleServer::add_controller_routes() {
    server_->Get(
        "/api/controller",
        wrap([this](const httplib::Request&) { return console_.controller_state(); }, false));
    server_->Get("/api/controller/records",
                 wrap(
                     [this](const httplib::Request& req) {
                         const auto from = query_number(req, "from", 0, UINT32_MAX);
                         const auto count = query_number(req, "count", UINT32_MAX, UINT32_MAX);
                         return Json{{"records", console_.records(from, count)}};
                     },
                     false));
    server_->Post("/api/controller/fault",
                  wrap(
                      [this](const httplib::Request& req) {
                          const Body body(req.body, {"fault", "once"});
                          const std::string text = *body.text("fault", true, 64);
                          std::string why;
                          const std::optional<sim::Fault> fault = sim::parse_fault(text, &why);
                          if (!fault) {
                              // An unknown name's reason lists the faults already.
                              throw ApiError(400, "bad fault \"" + text + "\": " + why);
                          }
                          console_.set_fault(*fault, body.boolean("once", false).value_or(true));
                          return ok();
                      },
                      true));
    server_->Post("/api/controller/clear", wrap(
                                               [this](const httplib::Request& req) {
                                                   const Body body(req.body, {});
                                                   console_.clear_faults();
                                                   return ok();
                                               },
                                               true));
    server_->Post("/api/controller/reset", wrap(
                                               [this](const httplib::Request& req) {
                                                   const Body body(req.body, {});
                                                   console_.reset_controller();
                                                   return ok();
                                               },
                                               true));
}

void ConsoleServer::add_reader_routes() {
    server_->Get(
        "/api/reader",
        wrap([this](const httplib::Request&) { return console_.reader().state(); }, false));
    server_->Get("/api/cards", wrap(
                                   [this](const httplib::Request&) {
                                       return Json{{"cards", console_.reader().cards()}};
                                   },
                                   false));
    // The path arrives decoded: a name with '/', '..' or a NUL reaches the name check as it is.
    // The image's own bytes, for a download; before the route that takes the rest of the path.
    server_->Get("/api/cards/([^/]*)/image", [this](const httplib::Request& req,
                                                    httplib::Response& res) {
        try {
            const std::vector<std::uint8_t> image = console_.reader().image(req.matches[1].str());
            res.set_header("Cache-Control", "no-store");
            res.set_header("Content-Disposition", "attachment");
            res.set_content(std::string(image.begin(), image.end()), "application/octet-stream");
        } catch (const ApiError& e) {
            send_json(res, e.status(), {{"error", e.what()}});
        }
    });
    server_->Get("/api/cards/(.*)", wrap(
                                        [this](const httplib::Request& req) {
                                            return console_.reader().card(req.matches[1].str());
                                        },
                                        false));
    server_->Post("/api/cards",
                  wrap(
                      [this](const httplib::Request& req) {
                          const Body body(req.body, {"name", "size", "uid"});
                          const std::string name = *body.text("name", true);
                          const std::string size = body.text("size", false, 8).value_or("1K");
                          if (size != "1K" && size != "4K") {
                              throw ApiError(400, "field \"size\" must be \"1K\" or \"4K\"");
                          }
                          Json card = console_.reader().create(name, size == "4K",
                                                               body.text("uid", false, 16));
                          console_.reader_changed();
                          return card;
                      },
                      true));
    server_->Post(
        "/api/reader/field",
        wrap(
            [this](const httplib::Request& req) {
                const Body body(req.body, {"card"});
                if (!body.has("card")) {
                    throw ApiError(
                        400, "missing field \"card\" (a card name, or null to take the card off)");
                }
                if (body.is_null("card")) {
                    console_.reader().take_off();
                } else {
                    console_.reader().place(*body.text("card", true));
                }
                console_.reader_changed();
                return ok();
            },
            true));
    server_->Post("/api/reader/fault",
                  wrap(
                      [this](const httplib::Request& req) {
                          const Body body(req.body, {"fault"});
                          console_.reader().plan_fault(*body.text("fault", true, 64));
                          console_.reader_changed();
                          return ok();
                      },
                      true));
    server_->Post("/api/reader/clear-faults", wrap(
                                                  [this](const httplib::Request& req) {
                                                      const Body body(req.body, {});
                                                      console_.reader().clear_faults();
                                                      console_.reader_changed();
                                                      return ok();
                                                  },
                                                  true));
    server_->Post("/api/reader/plug",
                  wrap(
                      [this](const httplib::Request& req) {
                          const Body body(req.body, {"plugged"});
                          console_.reader().set_plugged(*body.boolean("plugged", true));
                          console_.reader_changed();
                          return ok();
                      },
                      true));
}

void ConsoleServer::add_card_routes() {
    server_->Post("/api/cards/([^/]*)/image",
                  wrap(
                      [this](const httplib::Request& req) {
                          const Body body(req.body, {"hex", "replace"});
                          Json card = console_.reader().upload(
                              req.matches[1].str(), *body.bytes("hex", true, 0),
                              body.boolean("replace", false).value_or(false));
                          console_.reader_changed();
                          return card;
                      },
                      true));
    server_->Post("/api/cards/([^/]*)/block",
                  wrap(
                      [this](const httplib::Request& req) {
                          const Body body(req.body, {"block", "hex"});
                          Json card = console_.reader().write_block(
                              req.matches[1].str(),
                              static_cast<int>(*body.integer("block", true, 0, 255)),
                              *body.bytes("hex", true, tagwell::kBlockSize));
                          console_.reader_changed();
                          return card;
                      },
                      true));
    server_->Post("/api/cards/([^/]*)/keys",
                  wrap(
                      [this](const httplib::Request& req) {
                          const Body body(req.body, {"sector", "key_a", "access", "key_b"});
                          ReaderSide::TrailerEdit edit{
                              body.bytes("key_a", false, tagwell::kKeySize),
                              body.bytes("access", false, tagwell::kTransportAccess.size()),
                              body.bytes("key_b", false, tagwell::kKeySize)};
                          Json card = console_.reader().set_keys(
                              req.matches[1].str(),
                              static_cast<int>(*body.integer("sector", true, 0, 39)), edit);
                          console_.reader_changed();
                          return card;
                      },
                      true));
}

}  // namespace fee_bench::console
