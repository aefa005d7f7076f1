// The card reader library's trace (platform/trace.h, variable TAGWELL_TRACE): each exported
// call, each vendor call with its arguments and status, each result. Keys and block contents
// are never written to it.
#pragma once

#include <cstdint>

#include "platform/trace.h"
#include "reader/vendor_binding.h"

namespace tagwell {

// One per exported call: reads TAGWELL_TRACE and writes the call line; result() writes the
// result line and hands the value back.
class ExportTrace {
  public:
    explicit ExportTrace(const char* name);
    ExportTrace(const char* name, const char* arg, int value);
    int result(int value) const;

  private:
    platform::TraceCall trace_;
    const char* name_;
};

// The vendor calls the library makes, each passed straight on and traced.
namespace traced {
std::int32_t vendor_open_reader(std::int32_t port, std::int32_t baud);
VendorStatus vendor_close_reader(std::int32_t handle);
// The close that starts every open, of whatever handle is stored: its failure is expected.
VendorStatus vendor_close_leftover(std::int32_t handle);
VendorStatus vendor_query_info(std::int32_t handle, std::uint8_t* info);
VendorStatus vendor_prepare_search(std::int32_t handle, std::int32_t mode);
VendorStatus vendor_request_card(std::int32_t handle, std::int32_t mode, std::uint32_t* card_type);
VendorStatus vendor_resolve_serial(std::int32_t handle, std::int32_t mode, std::uint32_t* serial);
VendorStatus vendor_select_card(std::int32_t handle, std::uint32_t serial,
                                std::uint32_t* card_size);
VendorStatus vendor_store_key(std::int32_t handle, std::int32_t key_set, std::uint32_t sector,
                              const std::uint8_t* key);
VendorStatus vendor_authenticate(std::int32_t handle, std::int32_t key_set, std::uint32_t sector);
VendorStatus vendor_read_block(std::int32_t handle, std::uint32_t block, std::uint8_t* data);
VendorStatus vendor_write_block(std::int32_t handle, std::uint32_t block, const std::uint8_t* data);
}  // namespace traced

}  // namespace tagwell
