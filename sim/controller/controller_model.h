// A small controller: the state a fee-collection controller keeps (records, counters, a list
// of card entries, a clock, a date, a rate and a few settings) and what each command does to
// it. Deterministic, so tests can predict every reply byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "controller/command_table.h"
#include "sim/controller/bytes.h"

namespace sim {

// Record layout chosen for the simulator: card serial (4), time yy mm dd hh mi ss (6),
// fee in cents big-endian (2), lane (1), kind (1).
inline constexpr std::size_t kRecordSize = ventrix::kRecordSize;
using Record = std::array<std::uint8_t, kRecordSize>;
using ListEntry = std::array<std::uint8_t, ventrix::kListEntrySize>;
// Clock layout: yy mm dd hh mi ss weekday, plain numbers.
using Clock = std::array<std::uint8_t, ventrix::kTimeSize>;

struct Date {
    std::uint8_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    bool operator==(const Date&) const = default;
};

// What the internal commands set; each field is named after the command that sets it.
struct Settings {
    std::uint8_t value_4b = 0;
    bool flag_48 = false;
    bool flag_44 = false;
    std::uint16_t word_47 = 0;
    bool flag_53 = false;
    std::uint8_t value_56 = 0;
    std::uint8_t value_57 = 0;
    std::uint8_t mode_e8 = 0;
    bool flag_e0 = false;
    bool initialised = true;  // cleared by 0xF2, set again by 0xF1
    bool operator==(const Settings&) const = default;
};

// The first byte of most replies.
enum class Status : std::uint8_t {
    Ok = 0x00,
    NotFound = 0x01,   // no record at that index, or no record at all
    Full = 0x02,       // the store or the list has no room
    BadLength = 0x03,  // the payload does not have the command's length
    BadValue = 0x04,   // a value out of range (date, rate, mode)
};

// Offsets of the 22-byte status block (0x35).
namespace status_block {
inline constexpr std::size_t kStatus = 0;
inline constexpr std::size_t kRecordCount = 1;  // 2 bytes, big-endian
inline constexpr std::size_t kListSize = 3;     // 2 bytes, big-endian
inline constexpr std::size_t kRate = 5;
inline constexpr std::size_t kDate = 6;   // yy mm dd
inline constexpr std::size_t kClock = 9;  // 7 bytes
inline constexpr std::size_t kFlags = 16;
inline constexpr std::size_t kValue4B = 17;
inline constexpr std::size_t kWord47 = 18;  // 2 bytes, big-endian
inline constexpr std::size_t kValue56 = 20;
inline constexpr std::size_t kValue57 = 21;
// Bits of kFlags (kSettingsFlags); the 0xE8 mode sits in bits 5-6.
inline constexpr std::uint8_t kFlag48 = 0x01;
inline constexpr std::uint8_t kFlag44 = 0x02;
inline constexpr std::uint8_t kFlag53 = 0x04;
inline constexpr std::uint8_t kFlagE0 = 0x08;
inline constexpr std::uint8_t kInitialised = 0x10;
inline constexpr int kModeShift = 5;
}  // namespace status_block

// The settings' on/off values as one byte of bits, as the status block (0x35) and the state
// file carry them.
struct SettingsFlag {
    bool Settings::*field;
    std::uint8_t bit;
};
inline constexpr std::array<SettingsFlag, 5> kSettingsFlags{{
    {&Settings::flag_48, status_block::kFlag48},
    {&Settings::flag_44, status_block::kFlag44},
    {&Settings::flag_53, status_block::kFlag53},
    {&Settings::flag_e0, status_block::kFlagE0},
    {&Settings::initialised, status_block::kInitialised},
}};
inline constexpr std::uint8_t kKnownSettingsFlags = [] {
    std::uint8_t bits = 0;
    for (const SettingsFlag& f : kSettingsFlags) {
        bits = static_cast<std::uint8_t>(bits | f.bit);
    }
    return bits;
}();

inline std::uint8_t settings_flags(const Settings& s) {
    std::uint8_t bits = 0;
    for (const SettingsFlag& f : kSettingsFlags) {
        bits = static_cast<std::uint8_t>(bits | (s.*f.field ? f.bit : 0));
    }
    return bits;
}

inline void set_settings_flags(Settings& s, std::uint8_t bits) {
    for (const SettingsFlag& f : kSettingsFlags) {
        s.*f.field = (bits & f.bit) != 0;
    }
}

// Everything the controller keeps, as one value: to save it, restore it and compare it.
struct ModelState {
    std::vector<Record> records;
    std::vector<ListEntry> list;
    Clock clock{};
    Date date{};
    std::uint8_t rate = 0;
    std::uint32_t fee_total = 0;
    Settings settings{};
    bool operator==(const ModelState&) const = default;
};

class ControllerModel {
  public:
    static constexpr std::size_t kDefaultRecords = 5;
    static constexpr std::size_t kRecordCapacity = 4000;
    static constexpr std::size_t kListCapacity = 2000;
    static constexpr std::uint8_t kDefaultRate = 10;
    static constexpr Clock kStartClock{24, 3, 1, 8, 0, 0, 5};  // 2024-03-01 08:00:00, Friday

    explicit ControllerModel(std::size_t seed_records = kDefaultRecords) { reset(seed_records); }

    // Back to the state after construction, with seed_records generated records.
    void reset(std::size_t seed_records = kDefaultRecords);

    // Carries out one command and returns its reply payload, as long as the command table says.
    // Unknown codes return nothing; so does the write-only command, which still takes effect.
    std::optional<Bytes> handle(std::uint8_t code, std::span<const std::uint8_t> payload);

    // The record the generator makes for position i: the same on every run.
    static Record make_record(std::size_t i);
    // Stores a record as the most recent one; false when the store is full.
    bool add_record(const Record& record);

    const std::vector<Record>& records() const { return records_; }
    const std::vector<ListEntry>& list() const { return list_; }
    const Clock& clock() const { return clock_; }
    const Date& date() const { return date_; }
    std::uint8_t rate() const { return rate_; }
    std::uint32_t fee_total() const { return fee_total_; }
    const Settings& settings() const { return settings_; }

    ModelState state() const;
    // Takes over a state as it is; the caller has checked it (see state_file.h).
    void restore(ModelState state);

  private:
    // A request payload of the size its layout gives it, read by the layout's fields.
    struct Request {
        const ventrix::PayloadLayout& layout;
        std::span<const std::uint8_t> bytes;

        std::size_t number(std::size_t field) const {
            return ventrix::field_number(layout.fields[field], bytes.data());
        }
        std::uint8_t byte(std::size_t field) const {
            return static_cast<std::uint8_t>(number(field));
        }
        const std::uint8_t* field_bytes(std::size_t field) const {
            return bytes.data() + layout.fields[field].offset;
        }
    };
    // What each command does to the state: one specialisation per command, in
    // controller_model.cpp, returning the reply's status and filling the rest of the reply. A
    // command of the table without one does not build.
    template <ventrix::CommandId Id>
    Status on(Request p, Bytes& reply) = delete;
    using Handler = Status (ControllerModel::*)(Request, Bytes&);
    // The handler of each command, found by its position in the table.
    static Handler handler_for(ventrix::CommandId id);

    Status fill_record_reply(std::size_t index, Bytes& reply) const;

    std::vector<Record> records_;
    std::vector<ListEntry> list_;
    Clock clock_{};
    Date date_{};
    std::uint8_t rate_ = kDefaultRate;
    std::uint32_t fee_total_ = 0;  // fees of every record stored since the last flash erase
    Settings settings_{};
};

}  // namespace sim
