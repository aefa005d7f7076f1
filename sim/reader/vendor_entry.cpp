// The eleven reader calls, defined against the declarations the card reader library calls them
// by (on Windows they are exported by ordinal only). Each logs its arguments, answers with a
// status a test forced if there is one, and otherwise lets the reader model do the work.
//
// Statuses go back in a full 32-bit register, although callers read only the low 16 bits: a
// status forced with bits above those arrives whole, so a test can show that the caller
// ignores them (as it must with the real library).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "reader/vendor_binding.h"
#include "reader/vendor_calls.h"
#include "sim/reader/bench_binding.h"
#include "sim/reader/bench_trace.h"
#include "sim/reader/reader_model.h"

namespace {

using simreader::ReaderModel;

constexpr int kOpen = tagwell::vendor_ordinal("open_reader");
constexpr int kClose = tagwell::vendor_ordinal("close_reader");
constexpr int kRequest = tagwell::vendor_ordinal("request_card");
constexpr int kSelect = tagwell::vendor_ordinal("select_card");
constexpr int kResolve = tagwell::vendor_ordinal("resolve_serial");
constexpr int kStoreKey = tagwell::vendor_ordinal("store_key");
constexpr int kAuthenticate = tagwell::vendor_ordinal("authenticate");
constexpr int kRead = tagwell::vendor_ordinal("read_block");
constexpr int kWrite = tagwell::vendor_ordinal("write_block");
constexpr int kInfo = tagwell::vendor_ordinal("query_info");
constexpr int kPrepare = tagwell::vendor_ordinal("prepare_search");

// Logs the call, then returns the forced status or what work(model, log entry) returns.
template <typename Work>
simreader_call& run(ReaderModel& model, int ordinal, std::initializer_list<std::int32_t> args,
                    const void* pointer, std::size_t bytes_in, Work work) {
    simreader_call& call = model.log_call(ordinal, args, pointer);
    if (pointer != nullptr && bytes_in > 0) {
        simreader::log_data(call, pointer, bytes_in);
    }
    const auto forced = model.take_forced(ordinal);
    call.status = forced ? *forced : work(model, call);
    return call;
}

// The same over the bench directory SIMREADER_DIR names, when it is set: the directory's
// state in before the work, the changes and the call's line out after it.
template <typename Work>
std::int32_t serve(int ordinal, std::initializer_list<std::int32_t> args, const void* pointer,
                   std::size_t bytes_in, Work work) {
    ReaderModel& model = simreader::reader();
    const auto dir = simreader::bench_directory();
    if (!dir) {
        return run(model, ordinal, args, pointer, bytes_in, work).status;
    }
    simreader::BenchCall bench(model, *dir);
    if (!bench.ready()) {
        if (ordinal == kOpen) {
            simreader::trace_bench_failure(*dir);  // once a connection, where it begins
        }
        simreader_call& call = model.log_call(ordinal, args, pointer);
        call.status = ordinal == kOpen ? SIMREADER_UNPLUGGED_HANDLE : SIMREADER_BENCH_FAILED;
        return call.status;
    }
    bench.apply_planned_fault(ordinal);
    simreader_call& call = run(model, ordinal, args, pointer, bytes_in, work);
    call.status = bench.finish(call);
    return call.status;
}

// The card type, serial and size outputs are 32-bit words; the model fills them byte by byte,
// as the reader delivers them.
std::uint8_t* bytes_of(std::uint32_t* word) {
    return reinterpret_cast<std::uint8_t*>(word);
}

std::int32_t as_arg(std::uint32_t value) {
    std::int32_t arg = 0;
    std::memcpy(&arg, &value, sizeof arg);
    return arg;
}

}  // namespace

extern "C" {

VENDOR_API std::int32_t VENDOR_CALL vendor_open_reader(std::int32_t port, std::int32_t baud) {
    return serve(kOpen, {port, baud}, nullptr, 0,
                 [](ReaderModel& m, simreader_call&) { return m.open(); });
}

VENDOR_API VendorStatus VENDOR_CALL vendor_close_reader(std::int32_t handle) {
    return serve(kClose, {handle}, nullptr, 0,
                 [handle](ReaderModel& m, simreader_call&) { return m.close(handle); });
}

VENDOR_API VendorStatus VENDOR_CALL vendor_query_info(std::int32_t handle, std::uint8_t* info) {
    return serve(kInfo, {handle}, info, 0,
                 [=](ReaderModel& m, simreader_call& c) { return m.query_info(handle, info, c); });
}

VENDOR_API VendorStatus VENDOR_CALL vendor_prepare_search(std::int32_t handle, std::int32_t mode) {
    return serve(kPrepare, {handle, mode}, nullptr, 0,
                 [handle](ReaderModel& m, simreader_call&) { return m.prepare_search(handle); });
}

VENDOR_API VendorStatus VENDOR_CALL vendor_request_card(std::int32_t handle, std::int32_t mode,
                                                        std::uint32_t* card_type) {
    return serve(kRequest, {handle, mode}, card_type, 0, [=](ReaderModel& m, simreader_call& c) {
        return m.request_card(handle, bytes_of(card_type), c);
    });
}

VENDOR_API VendorStatus VENDOR_CALL vendor_resolve_serial(std::int32_t handle, std::int32_t mode,
                                                          std::uint32_t* serial) {
    return serve(kResolve, {handle, mode}, serial, 0, [=](ReaderModel& m, simreader_call& c) {
        return m.resolve_serial(handle, bytes_of(serial), c);
    });
}

VENDOR_API VendorStatus VENDOR_CALL vendor_select_card(std::int32_t handle, std::uint32_t serial,
                                                       std::uint32_t* card_size) {
    return serve(kSelect, {handle, as_arg(serial)}, card_size, 0,
                 [=](ReaderModel& m, simreader_call& c) {
                     return m.select_card(handle, serial, bytes_of(card_size), c);
                 });
}

VENDOR_API VendorStatus VENDOR_CALL vendor_store_key(std::int32_t handle, std::int32_t key_set,
                                                     std::uint32_t sector,
                                                     const std::uint8_t* key) {
    return serve(
        kStoreKey, {handle, key_set, as_arg(sector)}, key, tagwell::kKeySize,
        [=](ReaderModel& m, simreader_call&) { return m.store_key(handle, key_set, sector, key); });
}

VENDOR_API VendorStatus VENDOR_CALL vendor_authenticate(std::int32_t handle, std::int32_t key_set,
                                                        std::uint32_t sector) {
    return serve(
        kAuthenticate, {handle, key_set, as_arg(sector)}, nullptr, 0,
        [=](ReaderModel& m, simreader_call&) { return m.authenticate(handle, key_set, sector); });
}

VENDOR_API VendorStatus VENDOR_CALL vendor_read_block(std::int32_t handle, std::uint32_t block,
                                                      std::uint8_t* data) {
    return serve(kRead, {handle, as_arg(block)}, data, 0, [=](ReaderModel& m, simreader_call& c) {
        return m.read_block(handle, block, data, c);
    });
}

VENDOR_API VendorStatus VENDOR_CALL vendor_write_block(std::int32_t handle, std::uint32_t block,
                                                       const std::uint8_t* data) {
    return serve(
        kWrite, {handle, as_arg(block)}, data, tagwell::kBlockSize,
        [=](ReaderModel& m, simreader_call&) { return m.write_block(handle, block, data); });
}

}  // extern "C"
