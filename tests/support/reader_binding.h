// What the scenario tests of the six exports run against: the library's exports and the
// simulated reader's control calls as function pointers, and the messages the library showed.
// Each test program supplies make_binding(): the static core natively, the shared library, or
// the shipped DLL under Wine, so one set of scenarios proves all of them.
#pragma once

#include <memory>
#include <vector>

#include "platform/messages.h"
#include "reader/tagwell.h"
#include "sim/reader/simreader_control.h"

namespace reader_test {

struct TagwellApi {
    decltype(&RFGetGuid) get_guid;
    decltype(&RFLoadKey) load_key;
    decltype(&RFChangePassA) change_pass_a;
    decltype(&RFReadChar) read_char;
    decltype(&RFWriteChar) write_char;
    decltype(&RFGetInfor) get_infor;
};

struct SimApi {
    decltype(&simreader_reset) reset;
    decltype(&simreader_insert_card) insert_card;
    decltype(&simreader_remove_card) remove_card;
    decltype(&simreader_set_plugged) set_plugged;
    decltype(&simreader_fail_next) fail_next;
    decltype(&simreader_fail_call) fail_call;
    decltype(&simreader_set_open_handle) set_open_handle;
    decltype(&simreader_connection) connection;
    decltype(&simreader_stored_key) stored_key;
    decltype(&simreader_card_block) card_block;
    decltype(&simreader_log_size) log_size;
    decltype(&simreader_log_entry) log_entry;
    decltype(&simreader_clear_log) clear_log;
};

class Binding {
  public:
    Binding() = default;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    virtual ~Binding() = default;

    // The messages shown since the last call, oldest first.
    virtual std::vector<platform::MessageId> take_messages() = 0;
    // Whether the library's stored handle is still 0, as after loading.
    virtual bool freshly_loaded() const = 0;

    TagwellApi tagwell{};
    SimApi sim{};
};

// The library under test over a reset simulated reader; nullptr after a test failure saying
// why when it cannot be had.
std::unique_ptr<Binding> make_binding();

}  // namespace reader_test
