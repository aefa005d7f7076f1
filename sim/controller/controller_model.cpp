#include "sim/controller/controller_model.h"

#include <algorithm>
#include <array>
#include <utility>

#include "controller/command_table.h"

namespace sim {

namespace {

// Big-endian, keeping the low 16 bits: 650 is stored as 02 8A.
void put16(Bytes& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

void put32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

std::uint32_t fee_of(const Record& r) {
    return static_cast<std::uint32_t>(r[10] << 8 | r[11]);
}

// The 1 steps over the position byte, which the model does not keep. With five bytes per entry on
// the wire, entry 2 begins at byte 10 and its own bytes at 11.
ListEntry entry_at(std::span<const std::uint8_t> p, std::size_t i) {
    ListEntry e{};
    std::copy_n(p.begin() + static_cast<long>(ventrix::kWireEntrySize * i + 1), e.size(),
                e.begin());
    return e;
}

std::size_t entry_count(std::span<const std::uint8_t> p) {
    return p.size() / ventrix::kWireEntrySize;
}

}  // namespace

using C = ventrix::CommandId;

void ControllerModel::reset(std::size_t seed_records) {
    records_.clear();
    list_.clear();
    fee_total_ = 0;
    clock_ = kStartClock;
    date_ = {kStartClock[0], kStartClock[1], kStartClock[2]};
    rate_ = kDefaultRate;
    settings_ = {};
    // Seeding goes through add_record, so the fee total, zeroed above, grows with the records.
    // Requests beyond the capacity are cut down to it.
    for (std::size_t i = 0; i < std::min(seed_records, kRecordCapacity); ++i) {
        add_record(make_record(i));
    }
}

ModelState ControllerModel::state() const {
    // The values are matched to ModelState's fields by position, so their order must follow its
    // declaration.
    return {records_, list_, clock_, date_, rate_, fee_total_, settings_};
}

void ControllerModel::restore(ModelState state) {
    records_ = std::move(state.records);
    list_ = std::move(state.list);
    clock_ = state.clock;
    date_ = state.date;
    rate_ = state.rate;
    // Restored, not summed again from the records, because the total still includes the fees of
    // deleted ones.
    fee_total_ = state.fee_total;
    settings_ = state.settings;
}

// Everything follows from i alone. Record 3, for example, has minute 501, so its time is 08:21:39;
// its fee is 100 + 11 * 50 = 650, its lane 4 and its kind 1.
Record ControllerModel::make_record(std::size_t i) {
    // The multiplier is odd, so different positions below 2^32 give different serials after the
    // cut to 32 bits.
    const auto serial = static_cast<std::uint32_t>(0x5EED1000U + i * 0x9E3779B1U);
    constexpr std::size_t kFirstMinute = 480;          // 08:00
    const std::size_t minutes = kFirstMinute + 7 * i;  // a vehicle every seven minutes from 08:00
    // 37 and 20 share no factor, so twenty records in a row have twenty different fees, from 100
    // to 1050.
    const std::size_t fee = 100 + (i * 37 % 20) * 50;
    Record r{};
    for (std::size_t b = 0; b < 4; ++b) {
        r[b] = static_cast<std::uint8_t>(serial >> (24 - 8 * b));
    }
    r[4] = kStartClock[0];
    r[5] = kStartClock[1];
    // Record 138 is the first past midnight: minute 1446 gives day 2, 00:06. The remainder keeps
    // the day within 1 to 28, which exists in every month.
    r[6] = static_cast<std::uint8_t>(1 + minutes / 1440 % 28);
    r[7] = static_cast<std::uint8_t>(minutes / 60 % 24);
    r[8] = static_cast<std::uint8_t>(minutes % 60);
    r[9] = static_cast<std::uint8_t>(i * 13 % 60);
    r[10] = static_cast<std::uint8_t>(fee >> 8);
    r[11] = static_cast<std::uint8_t>(fee);
    r[12] = static_cast<std::uint8_t>(1 + i % 4);
    // Every fifth record, starting with record 4, is of kind 2.
    r[13] = static_cast<std::uint8_t>(i % 5 == 4 ? 2 : 1);
    return r;
}

bool ControllerModel::add_record(const Record& record) {
    // A full store refuses the new record and leaves the fee total alone; no older record is
    // dropped to make room.
    if (records_.size() >= kRecordCapacity) {
        return false;
    }
    records_.push_back(record);
    fee_total_ += fee_of(record);
    return true;
}

std::optional<Bytes> ControllerModel::handle(std::uint8_t code,
                                             std::span<const std::uint8_t> payload) {
    const ventrix::CommandRow* row = ventrix::find_command(code);
    if (row == nullptr) {
        return std::nullopt;
    }
    const Handler handler = handler_for(row->id);
    Bytes reply(row->reply_length, 0);
    const Status status = ventrix::payload_fits(*row->request, payload.size())
                              ? (this->*handler)(Request{*row->request, payload}, reply)
                              : Status::BadLength;
    if (row->write_only) {
        return std::nullopt;
    }
    reply[row->status_at] = static_cast<std::uint8_t>(status);
    return reply;
}

// The counters where the host reads them: the record count, the fee total, the list size.
template <>
Status ControllerModel::on<C::GetRcdTotalNum>(Request, Bytes& reply) {
    const auto& [count, fees, listed] = ventrix::reply::kCounterNumbers;
    put16(reply, count.offset, records_.size());
    put32(reply, fees.offset, fee_total_);
    put32(reply, listed.offset, static_cast<std::uint32_t>(list_.size()));
    return Status::Ok;
}

// Record replies: 00, the index, the status, the record, an 8-bit sum of it.
Status ControllerModel::fill_record_reply(std::size_t index, Bytes& reply) const {
    put16(reply, 1, index);
    if (index >= records_.size()) {
        return Status::NotFound;
    }
    const Record& r = records_[index];
    std::copy(r.begin(), r.end(), reply.begin() + ventrix::reply::kRecord.offset);
    std::uint8_t sum = 0;
    for (std::uint8_t b : r) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    reply[ventrix::reply::kRecordSum] = sum;
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::GetRcdByIndex>(Request p, Bytes& reply) {
    return fill_record_reply(p.number(0), reply);
}

template <>
Status ControllerModel::on<C::GetRecentRcd>(Request, Bytes& reply) {
    if (records_.empty()) {
        return Status::NotFound;
    }
    return fill_record_reply(records_.size() - 1, reply);
}

template <>
Status ControllerModel::on<C::DelRcdByIndex>(Request p, Bytes&) {
    const std::size_t index = p.number(0);
    if (index >= records_.size()) {
        return Status::NotFound;
    }
    records_.erase(records_.begin() + static_cast<long>(index));
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::DelAllRcd>(Request, Bytes&) {
    records_.clear();  // the fee total counts on until the flash is erased
    return Status::Ok;
}

// 0x51: position byte + 4 entry bytes per entry; entries already listed are not doubled.
template <>
Status ControllerModel::on<C::AddList>(Request p, Bytes&) {
    for (std::size_t i = 0; i < entry_count(p.bytes); ++i) {
        const ListEntry e = entry_at(p.bytes, i);
        if (std::find(list_.begin(), list_.end(), e) != list_.end()) {
            continue;
        }
        if (list_.size() >= kListCapacity) {
            return Status::Full;
        }
        list_.push_back(e);
    }
    return Status::Ok;
}

// 0x52: removes each entry named; NotFound when one of them was not listed.
template <>
Status ControllerModel::on<C::CmdDelList>(Request p, Bytes&) {
    Status status = Status::Ok;
    for (std::size_t i = 0; i < entry_count(p.bytes); ++i) {
        const auto it = std::find(list_.begin(), list_.end(), entry_at(p.bytes, i));
        if (it == list_.end()) {
            status = Status::NotFound;
        } else {
            list_.erase(it);
        }
    }
    return status;
}

template <>
Status ControllerModel::on<C::ClearUpList>(Request, Bytes&) {
    list_.clear();
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::SetTime>(Request p, Bytes&) {
    std::copy_n(p.field_bytes(0), clock_.size(), clock_.begin());
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::CmdSetDate>(Request p, Bytes&) {
    const Date d{p.byte(0), p.byte(1), p.byte(2)};
    if (d.year > 99 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) {
        return Status::BadValue;
    }
    date_ = d;
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::CmdSetRate>(Request p, Bytes&) {
    if (p.byte(0) == 0) {
        return Status::BadValue;
    }
    rate_ = p.byte(0);
    return Status::Ok;
}

// 0x49: the flash holds the records, the list and the fee total.
template <>
Status ControllerModel::on<C::DelAllFlash>(Request, Bytes&) {
    records_.clear();
    list_.clear();
    fee_total_ = 0;
    return Status::Ok;
}

// The simulator answers 34 with its clock, as 43 sets it.
template <>
Status ControllerModel::on<C::Cmd34>(Request, Bytes& reply) {
    std::copy(clock_.begin(), clock_.end(), reply.begin() + 1);
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::Cmd35>(Request, Bytes& reply) {
    namespace b = status_block;
    put16(reply, b::kRecordCount, records_.size());
    put16(reply, b::kListSize, list_.size());
    reply[b::kRate] = rate_;
    reply[b::kDate] = date_.year;
    reply[b::kDate + 1] = date_.month;
    reply[b::kDate + 2] = date_.day;
    std::copy(clock_.begin(), clock_.end(), reply.begin() + b::kClock);
    const Settings& s = settings_;
    reply[b::kFlags] = static_cast<std::uint8_t>(settings_flags(s) | s.mode_e8 << b::kModeShift);
    reply[b::kValue4B] = s.value_4b;
    put16(reply, b::kWord47, s.word_47);
    reply[b::kValue56] = s.value_56;
    reply[b::kValue57] = s.value_57;
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::Cmd4B>(Request p, Bytes&) {
    settings_.value_4b = p.byte(0);
    return Status::Ok;
}

// 0x48 replies with its status and the flag as it now stands.
template <>
Status ControllerModel::on<C::Cmd48>(Request p, Bytes& reply) {
    settings_.flag_48 = p.byte(0) != 0;
    reply[1] = settings_.flag_48 ? 1 : 0;
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::Cmd44>(Request p, Bytes&) {
    settings_.flag_44 = p.byte(0) != 0;
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::Cmd47>(Request p, Bytes&) {
    settings_.word_47 = static_cast<std::uint16_t>(p.number(0));
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::Cmd53>(Request p, Bytes&) {
    settings_.flag_53 = p.byte(0) != 0;
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::Cmd56>(Request p, Bytes&) {
    settings_.value_56 = p.byte(0);
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::Cmd57>(Request p, Bytes&) {
    settings_.value_57 = p.byte(0);
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::CmdE8>(Request p, Bytes&) {
    if (p.byte(0) > 3) {
        return Status::BadValue;
    }
    settings_.mode_e8 = p.byte(0);
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::CmdE0>(Request p, Bytes&) {
    settings_.flag_e0 = p.byte(0) != 0;
    return Status::Ok;
}

// The simulator takes F1 as the counterpart of SysDeInit: the unit is initialised.
template <>
Status ControllerModel::on<C::CmdF1>(Request, Bytes&) {
    settings_.initialised = true;
    return Status::Ok;
}

template <>
Status ControllerModel::on<C::SysDeInit>(Request, Bytes&) {
    settings_.initialised = false;
    return Status::Ok;
}

// 0xF7: the settings return to their defaults; records, list, clock, date and rate stay.
template <>
Status ControllerModel::on<C::CmdF7>(Request, Bytes&) {
    settings_ = {};
    return Status::Ok;
}

// Ordered as CommandId, made from the specialisations above: a command's row in the command
// table leads to its handler.
ControllerModel::Handler ControllerModel::handler_for(ventrix::CommandId id) {
    static constexpr auto kHandlers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Handler, sizeof...(I)>{&ControllerModel::on<static_cast<C>(I)>...};
    }
    (std::make_index_sequence<ventrix::kCommandCount>{});
    return kHandlers.at(static_cast<std::size_t>(id));
}

}  // namespace sim
