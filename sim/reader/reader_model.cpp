/*
 * Plays the reader and its driver: it holds the connection, the stored keys, the card in the
 * field, planned failures and the call log, and turns the card's answers into status codes. The
 * calls on a card pass through card_for, which settles the status for a bad handle, a bad argument
 * or an empty field before the card is touched. Output buffers are filled on success, and log_data
 * copies the same bytes into the log entry. A host opens, requests, resolves, selects, stores a
 * key, authenticates, then reads or writes.
 */
#include "sim/reader/reader_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace simreader {
namespace {

// The reader's information: a text and its terminator, within the 30 bytes callers supply.
constexpr char kInfo[] = "SIMREADER 1.0";

int status_of(CardResult result) {
    switch (result) {
        case CardResult::Ok:
            return SIMREADER_OK;
        case CardResult::NoCard:
            return SIMREADER_NO_CARD;
        case CardResult::AuthFailed:
            return SIMREADER_AUTH_FAILED;
        case CardResult::AccessDenied:
            return SIMREADER_ACCESS_DENIED;
    }
    return SIMREADER_BAD_ARGUMENT;
}

}  // namespace

ReaderModel& reader() {
    static ReaderModel model;
    return model;
}

// Bytes beyond the entry's data array are cut, and data_size gives the count kept.
void log_data(simreader_call& call, const void* bytes, std::size_t size) {
    const std::size_t n = std::min(size, sizeof call.data);
    std::memcpy(call.data, bytes, n);
    call.data_size = static_cast<int>(n);
}

void ReaderModel::reset() {
    *this = ReaderModel{};
}

std::optional<KeyType> ReaderModel::key_type(std::int32_t key_set) {
    if (key_set == SIMREADER_KEY_SET_A) {
        return KeyType::A;
    }
    if (key_set == SIMREADER_KEY_SET_B) {
        return KeyType::B;
    }
    return std::nullopt;
}

void ReaderModel::power_off_field() {
    if (card_) {
        card_->power_off();
    }
}

std::int32_t ReaderModel::open() {
    if (!plugged_) {
        return SIMREADER_UNPLUGGED_HANDLE;
    }
    if (connection_) {
        return SIMREADER_BUSY_HANDLE;
    }
    // A handle set beforehand is used once and takes no number: with next_handle_ at 5 and 900
    // set, this open gives 900 and the next, after a close, 5. A refused open has returned above,
    // so it leaves the set handle in place.
    connection_ = open_handle_ ? *open_handle_ : next_handle_++;
    open_handle_.reset();
    return *connection_;
}

int ReaderModel::close(std::int32_t handle) {
    if (!connected(handle)) {
        return SIMREADER_NOT_CONNECTED;
    }
    connection_.reset();
    return SIMREADER_OK;
}

int ReaderModel::query_info(std::int32_t handle, std::uint8_t* info, simreader_call& call) {
    if (!connected(handle)) {
        return SIMREADER_NOT_CONNECTED;
    }
    if (info == nullptr) {
        return SIMREADER_BAD_ARGUMENT;
    }
    // Copies 14 bytes, the 13 characters and the terminator.
    std::memcpy(info, kInfo, sizeof kInfo);
    log_data(call, kInfo, sizeof kInfo);
    return SIMREADER_OK;
}

int ReaderModel::prepare_search(std::int32_t handle) {
    if (!connected(handle)) {
        return SIMREADER_NOT_CONNECTED;
    }
    // The field is switched off and on again: a card in it starts over from idle.
    power_off_field();
    return SIMREADER_OK;
}

int ReaderModel::request_card(std::int32_t handle, std::uint8_t* card_type, simreader_call& call) {
    int status = SIMREADER_OK;
    MifareCard* card = card_for(handle, card_type != nullptr, status);
    if (card == nullptr) {
        return status;
    }
    card->request();
    const std::uint16_t type = card->card_type();
    // Low byte first whatever the host's byte order: a 1K card's 0x0004 goes out as 04 00.
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(type),
                                            static_cast<std::uint8_t>(type >> 8U)};
    std::memcpy(card_type, bytes.data(), bytes.size());
    log_data(call, bytes.data(), bytes.size());
    return SIMREADER_OK;
}

int ReaderModel::resolve_serial(std::int32_t handle, std::uint8_t* serial, simreader_call& call) {
    int status = SIMREADER_OK;
    MifareCard* card = card_for(handle, serial != nullptr, status);
    if (card == nullptr) {
        return status;
    }
    std::uint32_t value = 0;
    const CardResult result = card->resolve(value);
    if (result == CardResult::Ok) {
        std::memcpy(serial, &value, sizeof value);
        log_data(call, &value, sizeof value);
    }
    return status_of(result);
}

int ReaderModel::select_card(std::int32_t handle, std::uint32_t serial, std::uint8_t* card_size,
                             simreader_call& call) {
    int status = SIMREADER_OK;
    MifareCard* card = card_for(handle, card_size != nullptr, status);
    if (card == nullptr) {
        return status;
    }
    const CardResult result = card->select(serial);
    if (result == CardResult::Ok) {
        *card_size = card->card_size();
        log_data(call, card_size, 1);
    }
    return status_of(result);
}

int ReaderModel::store_key(std::int32_t handle, std::int32_t key_set, std::uint32_t sector,
                           const std::uint8_t* key) {
    if (!connected(handle)) {
        return SIMREADER_NOT_CONNECTED;
    }
    const auto type = key_type(key_set);
    if (!type || key == nullptr) {
        return SIMREADER_BAD_ARGUMENT;
    }
    Key stored{};
    std::memcpy(stored.data(), key, stored.size());
    // The key set's enum value picks the table and the low byte of the sector the slot, so sector
    // 0x105 stores in slot 5; authenticate masks the same way and finds it again.
    keys_.at(static_cast<std::size_t>(*type)).at(sector & 0xFFU) = stored;
    return SIMREADER_OK;
}

int ReaderModel::authenticate(std::int32_t handle, std::int32_t key_set, std::uint32_t sector) {
    const auto type = key_type(key_set);
    int status = SIMREADER_OK;
    MifareCard* card = card_for(handle, type.has_value(), status);
    if (card == nullptr) {
        return status;
    }
    const auto& key = keys_.at(static_cast<std::size_t>(*type)).at(sector & 0xFFU);
    // Without a stored key the card is not asked and keeps its state, whereas a wrong key sends it
    // back to idle.
    if (!key) {
        return SIMREADER_AUTH_FAILED;
    }
    return status_of(card->authenticate(static_cast<int>(sector & 0xFFU), *type, *key));
}

int ReaderModel::read_block(std::int32_t handle, std::uint32_t block, std::uint8_t* data,
                            simreader_call& call) {
    int status = SIMREADER_OK;
    MifareCard* card = card_for(handle, data != nullptr, status);
    if (card == nullptr) {
        return status;
    }
    Block out{};
    const CardResult result = card->read(static_cast<int>(block & 0xFFU), out);
    if (result == CardResult::Ok) {
        std::memcpy(data, out.data(), out.size());
        log_data(call, out.data(), out.size());
    }
    return status_of(result);
}

int ReaderModel::write_block(std::int32_t handle, std::uint32_t block, const std::uint8_t* data) {
    int status = SIMREADER_OK;
    MifareCard* card = card_for(handle, data != nullptr, status);
    if (card == nullptr) {
        return status;
    }
    Block in{};
    std::memcpy(in.data(), data, in.size());
    return status_of(card->write(static_cast<int>(block & 0xFFU), in));
}

void ReaderModel::insert_card(const Uid& uid, bool is4k) {
    card_.emplace(uid, is4k);
    // The cleared name keeps adopt_card from taking this card for a named one and carrying its
    // state over.
    card_name_.clear();
    card_in_field_ = true;
}

void ReaderModel::adopt_card(const std::string& name, std::vector<Block> blocks) {
    // BenchCall adopts the card again for each reader call. With the same name and size just the
    // memory is replaced, since a new card would start idle and a select would find the preceding
    // request forgotten.
    if (card_ && card_name_ == name && card_->blocks().size() == blocks.size()) {
        card_->replace_blocks(std::move(blocks));
    } else {
        card_.emplace(std::move(blocks));
        card_name_ = name;
    }
    card_in_field_ = true;
}

// card_ keeps the card and its memory so that return_card can put it back.
void ReaderModel::remove_card() {
    card_in_field_ = false;
    power_off_field();
}

void ReaderModel::return_card() {
    card_in_field_ = card_.has_value();
}

void ReaderModel::set_plugged(bool plugged) {
    // Plugging in again does not bring the connection back; the host has to open anew.
    if (!plugged) {
        connection_.reset();
        power_off_field();
    }
    plugged_ = plugged;
}

// Ordinals outside the table are ignored.
void ReaderModel::fail_call(int ordinal, int skip, int status) {
    if (ordinal >= 0 && ordinal < kOrdinals) {
        forced_.at(static_cast<std::size_t>(ordinal)) = Forced{skip, status};
    }
}

const Key* ReaderModel::stored_key(std::int32_t key_set, int sector) const {
    const auto type = key_type(key_set);
    if (!type || sector < 0 || sector >= kSectors) {
        return nullptr;
    }
    const auto& key =
        keys_.at(static_cast<std::size_t>(*type)).at(static_cast<std::size_t>(sector));
    // Points into the model's own table, so storing a new key in this slot changes what the caller
    // sees.
    return key ? &*key : nullptr;
}

// A non-null result means that status is SIMREADER_OK, so callers can use their arguments, and
// authenticate its key type, without testing again. The order decides which error wins: a closed
// handle with a null pointer gives SIMREADER_NOT_CONNECTED.
MifareCard* ReaderModel::card_for(std::int32_t handle, bool arguments_ok, int& status) {
    MifareCard* card = card_in_field();
    status = !connected(handle) ? SIMREADER_NOT_CONNECTED
             : !arguments_ok    ? SIMREADER_BAD_ARGUMENT
             : card == nullptr  ? SIMREADER_NO_CARD
                                : SIMREADER_OK;
    return status == SIMREADER_OK ? card : nullptr;
}

simreader_call& ReaderModel::log_call(int ordinal, std::initializer_list<std::int32_t> args,
                                      const void* pointer) {
    simreader_call& call = log_.push();
    call.ordinal = ordinal;
    // Arguments past SIMREADER_MAX_ARGS are dropped, and arg_count counts those kept.
    call.arg_count = static_cast<int>(std::min<std::size_t>(args.size(), SIMREADER_MAX_ARGS));
    std::copy_n(args.begin(), call.arg_count, call.args);
    call.pointer = pointer;
    return call;
}

// With skip 2, the first two calls count it down to 0 and go ahead, the third returns the planned
// status and empties the slot, and the fourth goes ahead again.
std::optional<int> ReaderModel::take_forced(int ordinal) {
    auto& slot = forced_.at(static_cast<std::size_t>(ordinal));
    if (!slot) {
        return std::nullopt;
    }
    if (slot->skip > 0) {
        --slot->skip;
        return std::nullopt;
    }
    const int status = slot->status;
    slot.reset();
    return status;
}

}  // namespace simreader
