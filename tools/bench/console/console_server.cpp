/*
 * Answers the console's HTTP requests from one BenchConsole, with routes that turn paths, query
 * parameters and JSON bodies into calls on it and on its reader side. The gate reads a request and
 * passes it through hand_on to a lane; a worker's serve has it answered, then closes the
 * connection or gives it back to the gate. wrap turns a handler's result or exception into a JSON
 * reply. Routes are set in the constructor, but the door waits for start, which knows the port.
 * stop ends the event streams' waits before it stops the gate and the lanes.
 */
#include "tools/bench/console/console_server.h"

#include <array>
#include <chrono>
#include <functional>
#include <stdexcept>

#include "netio/poll.h"
#include "numbers/number_text.h"
#include "reader/trailer.h"
#include "sim/bench/reader_faults.h"
#include "sim/controller/faults.h"
#include "tools/bench/console/api_body.h"
#include "tools/bench/console/console_page.h"
#include "tools/bench/console/http_exchange.h"
#include "tools/bench/console/http_sender.h"

namespace fee_bench::console {

namespace {

using Handler = std::function<Json(const HttpRequest&)>;
// How long an event stream stays silent before it sends a comment line.
constexpr std::chrono::milliseconds kStreamIdle{1000};

// The connection this worker answers, while it answers it: an event stream's handler asks it
// whether its client has left.
thread_local netio::Socket serving_fd = netio::kNoSocket;

void send_json(HttpResponse& res, int status, const Json& body) {
    res.status = status;
    // The state behind these answers moves between requests, so a browser must not show a stored
    // copy.
    res.set_header("Cache-Control", "no-store");
    res.set_content(to_text(body), "application/json");
}

// Requests that change state must say they carry JSON: a page of another origin cannot send
// that without the browser asking this server first, which it does not answer.
void require_json(const HttpRequest& req) {
    // A missing header is read as "" and refused. The comparison covers the beginning, so
    // "application/json; charset=utf-8" passes.
    const std::string_view type = req.header("Content-Type").value_or("");
    if (type.rfind("application/json", 0) != 0) {
        throw ApiError(415, "the body must be sent as application/json");
    }
}

// Adapts a handler that returns JSON to one that fills a response. With changes set, the content
// type is checked before the handler runs, so a refused request has altered nothing. An ApiError
// keeps the status its thrower chose; another standard exception becomes a 500 with its own text.
HttpRoutes::Handler wrap(Handler handler, bool changes) {
    return [handler = std::move(handler), changes](const HttpRequest& req, HttpResponse& res) {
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

// An absent parameter gives the fallback, which is not checked against max. One that is present
// but not parsed as Ok is a 400: nothing is clamped or quietly replaced by the fallback.
std::uint64_t query_number(const HttpRequest& req, const char* name, std::uint64_t fallback,
                           std::uint64_t max) {
    const std::optional<std::string_view> text = req.param(name);
    if (!text) {
        return fallback;
    }
    const numbers::ParsedNumber number =
        numbers::parse_unsigned(*text, max, numbers::Radix::DecimalOnly);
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
    // The names and ranges come from the simulator's own list, so a fault added there shows up in
    // the menu without a change here.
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
    : console_(console), http_(std::make_unique<HttpService>()) {
    // Gives the service a JSON body for errors by status alone: 404 has its own words, 500 and
    // above share one text, and the rest, a 405 for example, read "bad request".
    http_->error_body = [](HttpResponse& res) {
        const char* what = res.status == 404   ? "no such resource"
                           : res.status >= 500 ? "the console could not answer"
                                               : "bad request";
        send_json(res, res.status, {{"error", what}});
    };
    add_routes();
}

// The gate and the lanes hold callbacks that capture this, so their threads have to end before the
// members go.
ConsoleServer::~ConsoleServer() {
    stop();
}

int ConsoleServer::start(const ListenSocket& socket, const std::string& address,
                         const std::vector<std::string>& extra_hosts, const std::string& token,
                         const std::string& login_code) {
    // The policy needs the port actually bound, which is known once the listening socket exists;
    // that is why the door is set here and not in the constructor.
    door_ = door_policy(address, socket.port, extra_hosts, token);
    login_code_ = std::make_unique<LoginCode>(login_code);
    add_door();
    // The position in this array is cast to Lane below and indexes lanes_ in hand_on, so the order
    // must follow Lane's enumerators. A lane added there needs its worker count here.
    const std::array<std::size_t, 3> workers = {kStreamWorkers, kReadWorkers, kChangeWorkers};
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        const auto lane = static_cast<Lane>(i);
        lanes_.at(i) = std::make_unique<WorkerLane>(
            workers.at(i),
            [this, lane](Connection connection) { serve(std::move(connection), lane); });
    }
    // Made after the lanes, because hand_on uses them as soon as the gate thread delivers a
    // request. The gate takes over the listening socket and closes it when it stops.
    gate_ = std::make_unique<ConnectionGate>(
        socket.fd, kMaxBodyBytes,
        [this](Connection& connection, Lane lane) { return hand_on(connection, lane); });
    gate_->start();
    return socket.port;
}

void ConsoleServer::stop() {
    // Set first, so that workers finishing from now on close their connections instead of keeping
    // them alive.
    stopping_ = true;
    console_.hub().close();  // the event streams' waits end now, and the streams with them
    // The gate stops before the lanes, so no new request is pushed to a lane that is ending. A
    // worker still busy may call give_back afterwards; the stopped gate object is still there and
    // closes what it gets. The null tests here and below cover a server that was never started.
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
    // A false from push travels back to the gate, which then answers 503 itself.
    return lanes_.at(static_cast<std::size_t>(lane))->push(connection);
}

// One request, as the gate read it. Its answer goes out as far as the client takes it at once;
// the gate sends the rest on, and waits for the next request on a connection kept alive. Event
// streams, which write for as long as they stay open, wait for their client instead.
void ConsoleServer::serve(Connection connection, Lane lane) {
    // What the client does not take at once ends up in connection.out, for the gate to send. A
    // stream gets no such buffer.
    HttpSender sender(connection.fd, lane == Lane::Streams ? nullptr : &connection.out);
    connection.request.local_address = local_address(connection.fd);
    serving_fd = connection.fd;
    const Exchanged done = http_->answer(connection.request, lane, stopping_, sender);
    // Cleared before the connection is closed or given away: its descriptor number may soon belong
    // to another client.
    serving_fd = netio::kNoSocket;
    connection.request = {};
    const bool kept_alive = done.keep_alive && !stopping_;
    // An answer that ends the connection is closed here when it failed, when the console is
    // stopping or when nothing is left to send. Otherwise, say with 3000 bytes not yet taken, it
    // goes back to the gate with close_after set, and the gate closes it after the last byte.
    if (!kept_alive && (!done.answered || stopping_ || connection.out.empty())) {
        close_connection(connection);
        return;
    }
    connection.close_after = !kept_alive;
    // Removes exactly the request just answered. If 400 bytes are held and the request took 250,
    // the other 150 are the start of the next one, and the gate takes the connection back as one
    // whose request has begun.
    connection.bytes.erase(0, connection.request_bytes);
    connection.request_bytes = 0;
    gate_->give_back(std::move(connection));
}

// Before any route: the Host, the Origin of a change, and the token.
void ConsoleServer::add_door() {
    // Returning true means the response is already filled in and no route should run; false lets
    // the request through.
    http_->door = [this](const HttpRequest& req, HttpResponse& res) {
        // Host and Origin are passed on as optional, so the policy can tell a missing header from
        // an empty one. For Authorization and Cookie the two are treated alike.
        DoorRequest door{req.method,
                         req.path,
                         req.header("Host"),
                         req.header("Origin"),
                         req.header("Authorization").value_or(""),
                         req.header("Cookie").value_or(""),
                         req.local_address,
                         req.param("code")};
        const DoorVerdict verdict = judge_request(door_, door);
        switch (verdict.kind) {
            case DoorVerdict::Kind::Pass:
                return false;
            case DoorVerdict::Kind::Refuse:
                send_json(res, verdict.status, {{"error", verdict.message}});
                break;
            case DoorVerdict::Kind::EnterWithCode:
                // The dereference relies on judge_request giving EnterWithCode solely to requests
                // that carry a code parameter.
                enter_with_code(*door.login_code, res);
                break;
        }
        return true;
    };
}

// The code leaves the address bar and is spent: from here on the cookie carries the token.
void ConsoleServer::enter_with_code(std::string_view code, HttpResponse& res) {
    // spend checks the code and uses it up in one call, so a second visit with the same link gets
    // the 401.
    if (!login_code_->spend(code)) {
        send_json(res, 401,
                  {{"error",
                    "this login code is not the console's, or it has been used: it "
                    "lets one visit in, once"}});
        return;
    }
    // A 303 makes the browser fetch "/" with a GET, without the code in the address.
    res.status = 303;
    res.set_header("Location", "/");
    // The cookie's name is made from the port because browsers share a host's cookies between
    // ports, and two consoles on one machine would otherwise overwrite each other's. HttpOnly
    // keeps it from page scripts, SameSite=Strict keeps it off requests started by other sites,
    // and without an expiry it lasts for the browser session.
    res.set_header("Set-Cookie", token_cookie(door_.port) + "=" + door_.token +
                                     "; Path=/; HttpOnly; SameSite=Strict");
}

void ConsoleServer::add_routes() {
    for (const PageFile& file : page_files()) {
        // The route keeps a reference to the entry, so page_files() has to return a list that
        // outlives the server.
        http_->routes.get(file.path, [&file](const HttpRequest&, HttpResponse& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(file.text, file.type);
        });
    }
    http_->routes.get("/api/state",
                      wrap([this](const HttpRequest&) { return console_.state(); }, false));
    http_->routes.get("/api/frames",
                      wrap(
                          [this](const HttpRequest& req) {
                              // after may span the full 64 bits, as frame numbers do. Without a
                              // limit the page gets up to 500 rows, and it can ask for at most
                              // 5000.
                              const auto after = query_number(req, "after", 0, UINT64_MAX);
                              const auto limit = query_number(req, "limit", 500, 5000);
                              return console_.frames(after, limit);
                          },
                          false));
    // Not wrapped, since success is an open stream and not one JSON value; the refusal is written
    // as JSON by hand.
    http_->routes.get("/api/events", [this](const HttpRequest&, HttpResponse& res) {
        // Copied now, on the worker's own thread: serving_fd is thread-local, so reading it inside
        // the callback would give a different value if another thread made the call.
        const netio::Socket fd = serving_fd;
        std::shared_ptr<EventHub::Client> client =
            console_.hub().subscribe([fd] { return netio::peer_closed(fd); });
        if (!client) {
            send_json(res, 503, {{"error", "too many event streams are open"}});
            return;
        }
        res.set_header("Cache-Control", "no-store");
        // Both callbacks hold the client by shared pointer, so it lives as long as the stream
        // does. The second one gives its place in the hub back.
        res.set_stream(
            "text/event-stream", [client] { return client->next(kStreamIdle); },
            [this, client] { console_.hub().unsubscribe(client); });
    });
    http_->routes.get("/api/faults", wrap([](const HttpRequest&) { return fault_menu(); }, false));
    add_controller_routes();
    add_reader_routes();
    add_card_routes();
}

void ConsoleServer::add_controller_routes() {
    http_->routes.get(
        "/api/controller",
        wrap([this](const HttpRequest&) { return console_.controller_state(); }, false));
    http_->routes.get("/api/controller/replay",
                      wrap([this](const HttpRequest&) { return console_.replay_state(); }, false));
    http_->routes.get("/api/controller/records",
                      wrap(
                          [this](const HttpRequest& req) {
                              const auto from = query_number(req, "from", 0, UINT32_MAX);
                              // Without a count the largest 32-bit number is passed, so the
                              // request sets no practical limit of its own.
                              const auto count = query_number(req, "count", UINT32_MAX, UINT32_MAX);
                              return Json{{"records", console_.records(from, count)}};
                          },
                          false));
    http_->routes.post("/api/controller/fault",
                       wrap(
                           [this](const HttpRequest& req) {
                               // Declared before anything is changed, as in the other changing
                               // routes: if the body is refused, the exception leaves the
                               // controller as it was.
                               const Body body(req.body, {"fault", "once"});
                               // The field is marked as required, and the dereference depends on
                               // text() throwing when it is missing.
                               const std::string text = *body.text("fault", true, 64);
                               std::string why;
                               const std::optional<sim::Fault> fault = sim::parse_fault(text, &why);
                               if (!fault) {
                                   // An unknown name's reason lists the faults already.
                                   throw ApiError(400, "bad fault \"" + text + "\": " + why);
                               }
                               // An absent "once" counts as true; a client that wants the fault to
                               // stay must send "once": false.
                               console_.set_fault(*fault,
                                                  body.boolean("once", false).value_or(true));
                               return ok();
                           },
                           true));
    http_->routes.post("/api/controller/clear", wrap(
                                                    [this](const HttpRequest& req) {
                                                        // No field is read from it: the object is built for
                                                        // what its constructor checks, before the faults are
                                                        // cleared.
                                                        const Body body(req.body, {});
                                                        console_.clear_faults();
                                                        return ok();
                                                    },
                                                    true));
    http_->routes.post("/api/controller/reset", wrap(
                                                    [this](const HttpRequest& req) {
                                                        const Body body(req.body, {});
                                                        console_.reset_controller();
                                                        return ok();
                                                    },
                                                    true));
}

void ConsoleServer::add_reader_routes() {
    http_->routes.get(
        "/api/reader",
        wrap([this](const HttpRequest&) { return console_.reader().state(); }, false));
    http_->routes.get("/api/cards", wrap(
                                        [this](const HttpRequest&) {
                                            return Json{{"cards", console_.reader().cards()}};
                                        },
                                        false));
    // The path arrives decoded: a name with '/', '..' or a NUL reaches the name check as it is.
    // The image's own bytes, for a download; before the route that takes the rest of the path.
    http_->routes.get("/api/cards/*/image", [this](const HttpRequest& req, HttpResponse& res) {
        // wrap can produce nothing but JSON, and success here is raw bytes, so the same two error
        // cases are repeated by hand.
        try {
            const std::vector<std::uint8_t> image = console_.reader().image(req.capture);
            res.set_header("Cache-Control", "no-store");
            // Together with the octet-stream type this makes a browser save the bytes rather than
            // try to display them.
            res.set_header("Content-Disposition", "attachment");
            res.set_content(std::string(image.begin(), image.end()), "application/octet-stream");
        } catch (const ApiError& e) {
            send_json(res, e.status(), {{"error", e.what()}});
        } catch (const std::exception& e) {
            send_json(res, 500, {{"error", e.what()}});
        }
    });
    http_->routes.get(
        "/api/cards/**",
        wrap([this](const HttpRequest& req) { return console_.reader().card(req.capture); },
             false));
    http_->routes.post("/api/cards",
                       wrap(
                           [this](const HttpRequest& req) {
                               const Body body(req.body, {"name", "size", "uid"});
                               const std::string name = *body.text("name", true);
                               // An absent size means "1K". The test below is exact, so "4k" is
                               // refused with a 400 and not taken for "4K".
                               const std::string size = body.text("size", false, 8).value_or("1K");
                               if (size != "1K" && size != "4K") {
                                   throw ApiError(400, "field \"size\" must be \"1K\" or \"4K\"");
                               }
                               // The size becomes a yes or no for 4K, and an absent uid is passed
                               // on as an empty optional, leaving the choice to create.
                               Json card = console_.reader().create(name, size == "4K",
                                                                    body.text("uid", false, 16));
                               // Comes after the change has succeeded: it publishes the new state
                               // at once, without waiting for the watcher's next look. If create
                               // throws, it is skipped and nothing is announced.
                               console_.reader_changed();
                               return card;
                           },
                           true));
    http_->routes.post(
        "/api/reader/field",
        wrap(
            [this](const HttpRequest& req) {
                const Body body(req.body, {"card"});
                // Absent and null mean different things: {} is an error, {"card": null} takes the
                // card off, and {"card": "a"} places card a. The presence test comes first so that
                // a forgotten field does not clear the reader.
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
    http_->routes.post("/api/reader/fault",
                       wrap(
                           [this](const HttpRequest& req) {
                               const Body body(req.body, {"fault"});
                               // Unlike the controller's route, this one does not parse the fault;
                               // the text goes to the reader side as it came.
                               console_.reader().plan_fault(*body.text("fault", true, 64));
                               console_.reader_changed();
                               return ok();
                           },
                           true));
    http_->routes.post("/api/reader/clear-faults", wrap(
                                                       [this](const HttpRequest& req) {
                                                           const Body body(req.body, {});
                                                           console_.reader().clear_faults();
                                                           console_.reader_changed();
                                                           return ok();
                                                       },
                                                       true));
    http_->routes.post("/api/reader/plug",
                       wrap(
                           [this](const HttpRequest& req) {
                               const Body body(req.body, {"plugged"});
                               // The wanted state is sent, not a toggle, so repeating a request
                               // asks for the same state again.
                               console_.reader().set_plugged(*body.boolean("plugged", true));
                               console_.reader_changed();
                               return ok();
                           },
                           true));
}

// Sets up the changes to one existing or uploaded image, whose name is the part of the path
// matched by * and arrives in req.capture. The handlers share an order to keep: read the body,
// make the change, call reader_changed, return the card.
void ConsoleServer::add_card_routes() {
    http_->routes.post("/api/cards/*/image",
                       wrap(
                           [this](const HttpRequest& req) {
                               const Body body(req.body, {"hex", "replace"});
                               // An absent "replace" is passed as false, so a client has to ask
                               // for replacement in so many words.
                               Json card = console_.reader().upload(
                                   req.capture, *body.bytes("hex", true, 0),
                                   body.boolean("replace", false).value_or(false));
                               console_.reader_changed();
                               return card;
                           },
                           true));
    http_->routes.post("/api/cards/*/block",
                       wrap(
                           [this](const HttpRequest& req) {
                               const Body body(req.body, {"block", "hex"});
                               // Both fields are checked before write_block runs. The range 0 to
                               // 255 is the same for either card size, because the size is not
                               // looked up here; whether the block exists in this image is left to
                               // write_block.
                               Json card = console_.reader().write_block(
                                   req.capture,
                                   static_cast<int>(*body.integer("block", true, 0, 255)),
                                   *body.bytes("hex", true, tagwell::kBlockSize));
                               console_.reader_changed();
                               return card;
                           },
                           true));
    http_->routes.post("/api/cards/*/keys",
                       wrap(
                           [this](const HttpRequest& req) {
                               const Body body(req.body, {"sector", "key_a", "access", "key_b"});
                               // Each part is optional but has a fixed length when given. A body
                               // with just "sector" and "key_a" leaves access and key_b as empty
                               // optionals, so set_keys can tell a part that was not sent from one
                               // that was.
                               ReaderSide::TrailerEdit edit{
                                   body.bytes("key_a", false, tagwell::kKeySize),
                                   body.bytes("access", false, tagwell::kTransportAccess.size()),
                                   body.bytes("key_b", false, tagwell::kKeySize)};
                               // As with blocks, 0 to 39 is checked without regard to the image's
                               // size, and the finer check falls to set_keys.
                               Json card = console_.reader().set_keys(
                                   req.capture,
                                   static_cast<int>(*body.integer("sector", true, 0, 39)), edit);
                               console_.reader_changed();
                               return card;
                           },
                           true));
}

}  // namespace fee_bench::console
