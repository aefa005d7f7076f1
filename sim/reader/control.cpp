// The control calls of simreader_control.h over the one reader model.
#include <algorithm>
#include <cstring>

#include "sim/reader/reader_model.h"
#include "sim/reader/simreader_control.h"

using simreader::reader;

extern "C" {

SIMREADER_API void simreader_reset(void) {
    reader().reset();
}

SIMREADER_API void simreader_insert_card(const unsigned char* uid4, int is4k) {
    simreader::Uid uid{};
    std::copy_n(uid4, uid.size(), uid.begin());
    reader().insert_card(uid, is4k != 0);
}

SIMREADER_API void simreader_remove_card(void) {
    reader().remove_card();
}

// A card taken out earlier comes back with the memory it had, but idle, so it must be searched for
// again.
SIMREADER_API void simreader_return_card(void) {
    reader().return_card();
}

SIMREADER_API void simreader_set_plugged(int plugged) {
    reader().set_plugged(plugged != 0);
}

// A skip of 0 makes the very next call of the ordinal fail; an earlier plan for that ordinal is
// replaced.
SIMREADER_API void simreader_fail_next(int ordinal, int status) {
    reader().fail_call(ordinal, 0, status);
}

SIMREADER_API void simreader_fail_call(int ordinal, int skip, int status) {
    reader().fail_call(ordinal, skip, status);
}

// The handle serves the next open that succeeds; later ones count on as before.
SIMREADER_API void simreader_set_open_handle(int handle) {
    reader().set_open_handle(handle);
}

SIMREADER_API int simreader_connection(int* handle) {
    const auto connection = reader().connection();
    // handle may be null for a caller that just wants to know whether a connection is open.
    if (connection && handle != nullptr) {
        *handle = *connection;
    }
    return connection ? 1 : 0;
}

SIMREADER_API int simreader_stored_key(int key_set, int sector, unsigned char* key6) {
    const simreader::Key* key = reader().stored_key(key_set, sector);
    if (key == nullptr) {
        return 0;
    }
    std::memcpy(key6, key->data(), key->size());
    return 1;
}

// Reads the memory directly, past authentication and access conditions, so a trailer comes back
// with its keys. The bounds are tested first because raw_block throws outside them.
SIMREADER_API int simreader_card_block(int block, unsigned char* out16) {
    const simreader::MifareCard* card = reader().card();
    if (card == nullptr || block < 0 || block >= card->layout().blocks()) {
        return 0;
    }
    const simreader::Block& raw = card->raw_block(block);
    std::memcpy(out16, raw.data(), raw.size());
    return 1;
}

SIMREADER_API int simreader_log_size(void) {
    return static_cast<int>(reader().log().size());
}

SIMREADER_API int simreader_log_entry(int index, simreader_call* out) {
    const auto& log = reader().log();
    // With an empty log this also keeps at from taking a remainder by zero.
    if (index < 0 || static_cast<std::size_t>(index) >= log.size()) {
        return 0;
    }
    *out = log.at(static_cast<std::size_t>(index));
    return 1;
}

SIMREADER_API void simreader_clear_log(void) {
    reader().clear_log();
}

}  // extern "C"
