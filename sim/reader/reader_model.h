// The simulated reader: its connection, its key store, the card in its field, the faults a
// test asked for, and the log of every call. The eleven reader calls (vendor_entry.cpp) and
// the control calls (control.cpp) are thin shells over the one instance.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "sim/bench/key_store.h"

#include "sim/card/card_model.h"
#include "sim/reader/call_ring.h"
#include "sim/reader/simreader_control.h"

namespace simreader {

class ReaderModel {
  public:
    void reset();

    // --- the reader calls' work, each returning a status (the open: a handle) ---
    std::int32_t open();
    int close(std::int32_t handle);
    int query_info(std::int32_t handle, std::uint8_t* info, simreader_call& call);
    int prepare_search(std::int32_t handle);
    int request_card(std::int32_t handle, std::uint8_t* card_type, simreader_call& call);
    int resolve_serial(std::int32_t handle, std::uint8_t* serial, simreader_call& call);
    int select_card(std::int32_t handle, std::uint32_t serial, std::uint8_t* card_size,
                    simreader_call& call);
    int store_key(std::int32_t handle, std::int32_t key_set, std::uint32_t sector,
                  const std::uint8_t* key);
    int authenticate(std::int32_t handle, std::int32_t key_set, std::uint32_t sector);
    int read_block(std::int32_t handle, std::uint32_t block, std::uint8_t* data,
                   simreader_call& call);
    int write_block(std::int32_t handle, std::uint32_t block, const std::uint8_t* data);

    // --- what the control calls set and inspect ---
    void insert_card(const Uid& uid, bool is4k);
    void remove_card();
    void return_card();
    void set_plugged(bool plugged);
    void fail_call(int ordinal, int skip, int status);
    void set_open_handle(std::int32_t handle) { open_handle_ = handle; }
    std::optional<std::int32_t> connection() const { return connection_; }
    const Key* stored_key(std::int32_t key_set, int sector) const;
    const MifareCard* card() const { return card_ ? &*card_ : nullptr; }

    // --- the state a bench directory holds, brought in before each call and read back after ---
    const simbench::KeyStore& keys() const { return keys_; }
    void set_keys(const simbench::KeyStore& keys) { keys_ = keys; }
    // Puts the card of the named image in the field with the image's memory. The card named
    // last time keeps the state its search and authentication reached; another starts idle.
    void adopt_card(const std::string& name, std::vector<Block> blocks);

    // --- the call log ---
    // Logs a call (the log keeps the latest CallRing::kCapacity); the returned entry stays
    // valid until the next call is logged.
    simreader_call& log_call(int ordinal, std::initializer_list<std::int32_t> args,
                             const void* pointer);
    // The status a test asked this call to return, if any (consumed).
    std::optional<int> take_forced(int ordinal);
    const CallRing& log() const { return log_; }
    void clear_log() { log_.clear(); }

  private:
    struct Forced {
        int skip;
        int status;
    };
    static constexpr int kOrdinals = 32;
    static constexpr int kSectors = static_cast<int>(simbench::kKeySectors);

    bool connected(std::int32_t handle) const { return connection_ && *connection_ == handle; }
    MifareCard* card_in_field() { return card_ && card_in_field_ ? &*card_ : nullptr; }
    // The card a call may work on; null, with the status the call returns, when the handle is
    // not the open one, an argument is missing or no card is in the field (checked in that order).
    MifareCard* card_for(std::int32_t handle, bool arguments_ok, int& status);
    static std::optional<KeyType> key_type(std::int32_t key_set);
    void power_off_field();

    bool plugged_ = true;
    std::optional<std::int32_t> connection_;
    std::int32_t next_handle_ = SIMREADER_FIRST_HANDLE;
    std::optional<std::int32_t> open_handle_;
    simbench::KeyStore keys_{};
    std::optional<MifareCard> card_;
    std::string card_name_;  // the bench image the card came from
    bool card_in_field_ = false;
    std::array<std::optional<Forced>, kOrdinals> forced_{};
    CallRing log_;
};

// The one simulated reader of the process.
ReaderModel& reader();

// Copies size bytes into the call's logged data (cut to what the entry holds).
void log_data(simreader_call& call, const void* bytes, std::size_t size);

}  // namespace simreader
