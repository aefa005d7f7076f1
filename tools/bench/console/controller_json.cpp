/*
 * Turns the simulator's model and fault plan into JSON, only reading them. controller_json builds
 * the whole state and takes its newest records from records_json, which formats each one through
 * record_json. The byte positions of a record and of the clock are fixed here, so a change of
 * their layout has to be followed in this code.
 */
#include "tools/bench/console/controller_json.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "sim/controller/frame_log.h"

namespace fee_bench::console {
namespace {

using Json = nlohmann::json;

std::string two(unsigned value) {
    std::array<char, 8> text{};
    // The remainder keeps the result at two digits: 7 gives "07" and 123 gives "23".
    std::snprintf(text.data(), text.size(), "%02u", value % 100);
    return text.data();
}

// yy mm dd hh mi ss as "20yy-mm-dd hh:mi:ss"; the controller's years are 00-99.
std::string date_time(std::span<const std::uint8_t, 6> t) {
    return "20" + two(t[0]) + "-" + two(t[1]) + "-" + two(t[2]) + " " + two(t[3]) + ":" +
           two(t[4]) + ":" + two(t[5]);
}

Json settings_json(const sim::Settings& s) {
    return {{"value_4b", s.value_4b},      {"flag_48", s.flag_48}, {"flag_44", s.flag_44},
            {"word_47", s.word_47},        {"flag_53", s.flag_53}, {"value_56", s.value_56},
            {"value_57", s.value_57},      {"mode_e8", s.mode_e8}, {"flag_e0", s.flag_e0},
            {"initialised", s.initialised}};
}

Json faults_json(const sim::FaultPlan& faults) {
    // Stays JSON null when no single fault is planned, so the key is present either way.
    Json once = nullptr;
    if (faults.once()) {
        once = sim::format_fault(*faults.once());
    }
    return {{"standing", sim::format_fault(faults.standing())}, {"once", once}};
}

}  // namespace

Json record_json(std::size_t index, const sim::Record& r) {
    // Bytes 0-3 are the serial, 4-9 the time, and 10-11 the fee with its high byte first: 0x01
    // 0x2C gives 300 cents.
    return {{"index", index},
            {"serial", sim::hex(std::span(r).first(4))},
            {"time", date_time(std::span(r).subspan<4, 6>())},
            {"fee_cents", (r[10] << 8) | r[11]},
            {"lane", r[12]},
            {"kind", r[13]},
            {"hex", sim::hex(r)}};
}

Json records_json(const sim::ControllerModel& model, std::size_t from, std::size_t count) {
    const auto& records = model.records();
    Json out = Json::array();
    // Clamping count first keeps a huge one from wrapping the sum. With 10 records, from 8 and
    // count 5, end is min(10, 13) = 10 and records 8 and 9 are returned; a from beyond the last
    // record gives an empty array.
    const std::size_t end = std::min(records.size(), from + std::min(count, records.size()));
    for (std::size_t i = std::min(from, records.size()); i < end; ++i) {
        out.push_back(record_json(i, records[i]));
    }
    return out;
}

Json controller_json(const sim::ControllerModel& model, const sim::FaultPlan& faults) {
    const std::size_t total = model.records().size();
    // With 250 records first is 50, so 50 to 249 are sent. The comparison keeps the unsigned
    // subtraction from going below zero.
    const std::size_t first = total > kRecordsInState ? total - kRecordsInState : 0;
    Json list = Json::array();
    for (const sim::ListEntry& e : model.list()) {
        list.push_back(sim::hex(e));
    }
    const sim::Clock& clock = model.clock();
    const sim::Date& date = model.date();
    return {
        {"counters",
         {{"records", total},
          {"fee_total_cents", model.fee_total()},
          {"list_entries", list.size()}}},
        {"records", records_json(model, first, total - first)},
        {"records_total", total},
        {"list", list},
        {"clock",
         {{"text", date_time(std::span(clock).first<6>())},
          {"weekday", clock[6]},
          {"hex", sim::hex(clock)}}},
        {"date", "20" + two(date.year) + "-" + two(date.month) + "-" + two(date.day)},
        {"rate", model.rate()},
        {"settings", settings_json(model.settings())},
        {"faults", faults_json(faults)},
    };
}

}  // namespace fee_bench::console
