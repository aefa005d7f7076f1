#include "tools/ventrix/ventrix_runner.h"

#include <array>
#include <optional>

#include "cli/text_values.h"
#include "controller/command_table.h"
#include "controller/ventrix.h"
#include "tools/common/process_env.h"
#include "tools/ventrix/mapped_ports.h"
#include "tools/ventrix/serial_ports.h"
#include "tools/ventrix/ventrix_verbs.h"

namespace ventrix_cli {

namespace {

using cli::Field;
using cli::Outcome;

// The library's own status: 1 is success.
constexpr int kSuccess = 1;
// The exports that fill a record are passed a pointer and no size, so the buffers must have the
// size the library's header gives.
constexpr std::size_t kRecordSize = VENTRIX_RECORD_SIZE;

// What a handler needs for one call. It holds references, so it must not outlive execute(). A
// handler can write to out through a const Context, because const does not reach through a
// reference.
struct Context {
    const cli::DynamicLibrary& library;
    int port;
    int addr;
    const Request& request;
    Outcome& out;
};

// The type comes from the export's declaration by decltype, so the compiler checks each call
// against it. A null result means there is nothing to call, and the handlers then skip finish().
template <typename Function>
Function* resolve(const Context& c) {
    return cli::resolve_export<Function>(c.library, c.out);
}

// Handlers look at out.ok only after this, since success is judged from the status given here.
void finish(const Context& c, int status) {
    c.out.finish(status, kSuccess);
}

// A call that did not succeed reports no record, so the zeros the buffer started with are not
// shown as data.
void record_output(const Context& c, const std::array<std::uint8_t, kRecordSize>& record) {
    if (c.out.ok) {
        c.out.outputs.push_back(Field::string("record", cli::to_hex(record)));
    }
}

void total(const Context& c) {
    auto* f = resolve<decltype(Pelmora_GetRcdTotalNum)>(c);
    if (f == nullptr) {
        return;
    }
    unsigned int first = 0;
    unsigned int second = 0;
    unsigned int third = 0;
    finish(c, f(c.port, c.addr, &first, &second, &third));
    if (c.out.ok) {
        c.out.outputs = {Field::number("first", first), Field::number("second", second),
                         Field::number("third", third)};
    }
}

void record_by_index(const Context& c) {
    // Added before the export is looked up, so the index is reported even if the lookup or the
    // call fails.
    c.out.args.push_back(Field::number("index", c.request.index));
    auto* f = resolve<decltype(Pelmora_GetRcdByIndex)>(c);
    if (f == nullptr) {
        return;
    }
    std::array<std::uint8_t, kRecordSize> record{};
    finish(c, f(c.port, c.addr, c.request.index, record.data()));
    record_output(c, record);
}

void recent(const Context& c) {
    auto* f = resolve<decltype(Pelmora_GetRecentRcd)>(c);
    if (f == nullptr) {
        return;
    }
    std::array<std::uint8_t, kRecordSize> record{};
    finish(c, f(c.port, c.addr, record.data()));
    record_output(c, record);
}

void delete_by_index(const Context& c) {
    c.out.args.push_back(Field::number("index", c.request.index));
    if (auto* f = resolve<decltype(Pelmora_DelRcdByIndex)>(c)) {
        finish(c, f(c.port, c.addr, c.request.index));
    }
}

void add_list(const Context& c) {
    std::vector<std::string> entries;
    constexpr std::size_t kEntry = VENTRIX_ENTRY_SIZE;
    // Takes whole entries only: with data of two entries and one byte more, the loop stops after
    // two, and subspan stays within the data.
    for (std::size_t i = 0; i + kEntry <= c.request.data.size(); i += kEntry) {
        entries.push_back(cli::to_hex(std::span(c.request.data).subspan(i, kEntry)));
    }
    c.out.args.push_back(Field::strings("entries", std::move(entries)));
    // The count is the request's own and not entries.size(), because that is the number the export
    // is given.
    c.out.args.push_back(Field::number("count", c.request.count));
    // A list sent in several calls shows which one this is, such as 2/3; a single call has no
    // part.
    if (c.request.parts > 1) {
        c.out.args.push_back(Field::string("part", cli::concat({std::to_string(c.request.part), "/",
                                                                std::to_string(c.request.parts)})));
    }
    if (auto* f = resolve<decltype(Pelmora_AddList)>(c)) {
        finish(c, f(c.port, c.addr, c.request.data.data(), c.request.count));
    }
}

void set_time(const Context& c) {
    c.out.args.push_back(Field::string("time", cli::to_hex(c.request.data)));
    if (auto* f = resolve<decltype(Pelmora_SetTime)>(c)) {
        // No length is passed, so data must already hold as many bytes as the export reads.
        finish(c, f(c.port, c.addr, c.request.data.data()));
    }
}

// The exports that take nothing but port and address share one shape.
template <auto& Function>
void plain(const Context& c) {
    // decltype gives a reference type here, and a pointer to a reference is not allowed, so the
    // reference is stripped. The declared function serves only for its type; the one called comes
    // from the loaded library.
    if (auto* f = resolve<std::remove_reference_t<decltype(Function)>>(c)) {
        finish(c, f(c.port, c.addr));
    }
}

// How each export is called; its name comes from the command table.
struct ExportEntry {
    ventrix::CommandId id;
    void (*run)(const Context&);
};

// Each function that plan() can ask for needs a row here, since execute() uses the row without
// testing for none.
constexpr ExportEntry kExports[] = {
    {ventrix::CommandId::GetRcdTotalNum, total},
    {ventrix::CommandId::GetRcdByIndex, record_by_index},
    {ventrix::CommandId::GetRecentRcd, recent},
    {ventrix::CommandId::DelRcdByIndex, delete_by_index},
    {ventrix::CommandId::DelAllRcd, plain<Pelmora_DelAllRcd>},
    {ventrix::CommandId::AddList, add_list},
    {ventrix::CommandId::ClearUpList, plain<Pelmora_ClearUpList>},
    {ventrix::CommandId::SetTime, set_time},
    {ventrix::CommandId::DelAllFlash, plain<Pelmora_DelAllFlash>},
    {ventrix::CommandId::SysDeInit, plain<Pelmora_SysDeInit>},
};

Outcome execute(const cli::Invocation& inv, const cli::Call& call,
                const cli::DynamicLibrary& library, const Request& request) {
    const ExportEntry* entry = nullptr;
    for (const auto& e : kExports) {
        // The search runs to the end and a later match would win; each id is listed once, so the
        // order of rows does not matter.
        entry = e.id == request.function ? &e : entry;
    }
    Outcome out;
    out.verb = std::string(call.verb->name);
    out.function = ventrix::command_row(entry->id).name;
    const int port = static_cast<int>(inv.options.at("port").number);
    const int addr = static_cast<int>(inv.options.at("addr").number);
    // Assigned before the handler runs, because handlers append: a record by index reports port,
    // addr, index.
    out.args = {Field::number("port", port), Field::number("addr", addr)};
    entry->run(Context{library, port, addr, request, out});
    return out;
}

std::vector<std::string> described(const std::vector<NamedDevice>& devices) {
    std::vector<std::string> lines;
    lines.reserve(devices.size());
    for (const NamedDevice& device : devices) {
        lines.push_back(describe(device));
    }
    return lines;
}

Outcome list_ports(const cli::Call& call) {
    const PortScan scan = scan_ports();
    Outcome out;
    out.verb = std::string(call.verb->name);
    if (!scan.directory.empty()) {
        out.args.push_back(Field::string("dir", scan.directory));
    }
    out.called = true;
    out.has_status = false;
    out.ok = true;
    out.outputs.push_back(Field::strings("ports", described(scan.ports)));
    if (scan.has_serial_devices) {
        out.outputs.push_back(Field::strings("serial_devices", described(scan.serial_devices)));
    }
    // A mapped port goes over TCP whatever device its name has; a refused entry's port is
    // absent to the library.
    if (const std::optional<std::string> map = cli::environment_value("VENTRIX_PORTS")) {
        const MappedPorts mapped = mapped_ports(map->c_str());
        out.outputs.push_back(Field::strings("mapped", mapped.mapped));
        out.outputs.push_back(Field::strings("refused", mapped.refused));
    }
    return out;
}

}  // namespace

bool run(const cli::Invocation& inv, const cli::Call& call, const cli::DynamicLibrary& library,
         cli::Emitter& emitter) {
    // Taken before plan(), as this verb needs nothing from the library.
    if (call.verb->id == kPortsVerb) {
        return emitter.emit(list_ports(call));
    }
    for (const Request& request : plan(call)) {
        // The result of emit() decides whether the next request runs; the status of the call is
        // not looked at here. Results emitted before a stop stay emitted.
        if (!emitter.emit(execute(inv, call, library, request))) {
            return false;
        }
    }
    return true;
}

}  // namespace ventrix_cli
