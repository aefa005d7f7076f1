// The six exported card operations. Each opens a reader connection, makes its vendor calls in
// a fixed order, stopping at the first that fails, closes the connection and returns 0 for
// success or 1 for failure.
#include <cstddef>
#include <cstdint>

#include "reader/reader_connection.h"
#include "reader/reader_trace.h"
#include "reader/sectors.h"
#include "reader/serial_number.h"
#include "reader/tagwell.h"
#include "reader/trailer.h"
#include "reader/vendor_binding.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr std::int32_t kSearchMode = 5;
constexpr std::int32_t kRequestMode = 1;
constexpr std::int32_t kResolveMode = 0;
constexpr std::int32_t kKeySet = 0;

// The frame every operation shares: work(handle) makes the vendor calls and says whether they
// all succeeded; the connection is closed on every path after a successful open.
template <typename Work>
int with_reader(Work work) {
    if (!tagwell::ReaderOpen().ok()) {
        return kFailure;
    }
    const bool done = work(tagwell::reader_handle());
    tagwell::ReaderClose();
    return done ? kSuccess : kFailure;
}

bool authenticate_and(std::int32_t handle, tagwell::BlockTarget target, auto block_call) {
    return tagwell::traced::vendor_authenticate(handle, kKeySet, target.sector) == 0 &&
           block_call(handle, target.block) == 0;
}

}  // namespace

extern "C" {

int TAGWELL_CALL RFGetGuid(int /*ignored*/, unsigned char* serial) {
    const tagwell::ExportTrace trace("RFGetGuid");
    return trace.result(with_reader([serial](std::int32_t handle) {
        std::uint32_t scratch;  // the card type and size outputs are never read
        std::uint32_t value = 0;
        tagwell::traced::vendor_prepare_search(handle, kSearchMode);
        if (tagwell::traced::vendor_request_card(handle, kRequestMode, &scratch) != 0 ||
            tagwell::traced::vendor_resolve_serial(handle, kResolveMode, &value) != 0 ||
            tagwell::traced::vendor_select_card(handle, value, &scratch) != 0) {
            return false;
        }
        const auto bytes = tagwell::serial_bytes(value);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            serial[i] = bytes[i];
        }
        return true;
    }));
}

int TAGWELL_CALL RFLoadKey(int ignored, int /*ignored2*/, int sector, const unsigned char* key) {
    // The card search only wakes the card for the operations that follow; a card missing from
    // the field does not stop the key from being stored.
    const tagwell::ExportTrace trace("RFLoadKey", "sector", sector);
    unsigned char serial[TAGWELL_SERIAL_SIZE];
    RFGetGuid(ignored, serial);
    return trace.result(with_reader([sector, key](std::int32_t handle) {
        return tagwell::traced::vendor_store_key(handle, kKeySet, static_cast<std::uint8_t>(sector),
                                                 key) == 0;
    }));
}

int TAGWELL_CALL RFChangePassA(int /*ignored*/, int sector, const unsigned char* key_a,
                               int /*ignored4*/) {
    const tagwell::ExportTrace trace("RFChangePassA", "sector", sector);
    return trace.result(with_reader([sector, key_a](std::int32_t handle) {
        const auto target = tagwell::trailer_target(sector);
        if (!target) {
            return false;  // the trailer block would not fit the reader's 8-bit block number
        }
        const tagwell::Block trailer = tagwell::make_trailer(key_a);
        return authenticate_and(handle, *target, [&trailer](std::int32_t h, std::uint8_t block) {
            return tagwell::traced::vendor_write_block(h, block, trailer.data());
        });
    }));
}

int TAGWELL_CALL RFReadChar(int /*ignored*/, int block, unsigned char* data, int /*ignored4*/) {
    const tagwell::ExportTrace trace("RFReadChar", "block", block);
    return trace.result(with_reader([block, data](std::int32_t handle) {
        return authenticate_and(handle, tagwell::read_target(block),
                                [data](std::int32_t h, std::uint8_t b) {
                                    return tagwell::traced::vendor_read_block(h, b, data);
                                });
    }));
}

int TAGWELL_CALL RFWriteChar(int /*ignored*/, int block, const unsigned char* data,
                             int /*ignored4*/) {
    const tagwell::ExportTrace trace("RFWriteChar", "block", block);
    return trace.result(with_reader([block, data](std::int32_t handle) {
        return authenticate_and(handle, tagwell::write_target(block),
                                [data](std::int32_t h, std::uint8_t b) {
                                    return tagwell::traced::vendor_write_block(h, b, data);
                                });
    }));
}

int TAGWELL_CALL RFGetInfor(int /*ignored*/, unsigned char* info) {
    const tagwell::ExportTrace trace("RFGetInfor");
    return trace.result(with_reader([info](std::int32_t handle) {
        return tagwell::traced::vendor_query_info(handle, info) == 0;
    }));
}

}  // extern "C"
