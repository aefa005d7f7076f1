#include "reader/reader_connection.h"

#include <cstdint>

#include "platform/messages.h"
#include "reader/reader_trace.h"
#include "reader/tagwell.h"
#include "reader/vendor_binding.h"

namespace tagwell {
namespace {

constexpr std::int32_t kOpenPort = 1;
constexpr std::int32_t kOpenBaud = 9600;

std::int32_t g_handle = 0;

}  // namespace

ReaderResult ReaderOpen() {
    // The probe reads as much as RFGetInfor hands its caller.
    std::uint8_t info[TAGWELL_INFO_SIZE] = {};
    // A connection whose probe failed is still open; before the first open this closes 0.
    traced::vendor_close_leftover(g_handle);
    g_handle = traced::vendor_open_reader(kOpenPort, kOpenBaud);
    const VendorStatus probe = traced::vendor_query_info(g_handle, info);
    ReaderResult result{ReaderStatus::Ok, g_handle, probe};
    if (g_handle < 0) {
        result.status = ReaderStatus::NoReader;
    } else if (probe != 0) {
        result.status = ReaderStatus::NotAnswering;
    }
    if (!result.ok()) {
        platform::show_message(platform::MessageId::ReaderConnectFailed);
    }
    return result;
}

void ReaderClose() {
    if (g_handle <= 0) {
        platform::show_message(platform::MessageId::ReaderNotInitialised);
    }
    if (traced::vendor_close_reader(g_handle) != 0) {
        platform::show_message(platform::MessageId::ReaderDisconnectFailed);
    }
}

std::int32_t& reader_handle() {
    return g_handle;
}

}  // namespace tagwell
