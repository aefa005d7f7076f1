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

namespace bench {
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
    : console_(console), server_(std::make_unique<httplib::Server>()) {
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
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

int ConsoleServer::start(const std::string& address, int port) {
    const int bound = port == 0 ? server_->bind_to_any_port(address)
                                : (server_->bind_to_port(address, port) ? port : -1);
    if (bound <= 0) {
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return bound;
}

void ConsoleServer::stop() {
    console_.hub().close();  // ends the event streams, which hold worker threads
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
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

}  // namespace bench
