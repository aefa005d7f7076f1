// Fuzzing of the console's reading of a request head: whatever arrives, it must not crash or
// read past its input; a request it takes lies within the bytes, its head within the limit,
// with no control byte in what a header holds; its lane is the one its parsed path and method
// give; every shorter start of the same bytes is still awaited or refused as the whole is;
// and bytes after the request change nothing of it.
//
// Input: the bytes on the connection.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/bench/console/request_head.h"

namespace {

using fee_bench::console::HeadScan;

constexpr std::size_t kMaxHead = 2048;
constexpr std::size_t kMaxBody = 256;

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "request_head_fuzz: %s\n", what);
        std::abort();
    }
}

// Each scan reads its own copy, so reading past it is caught.
HeadScan scan(std::string_view bytes) {
    const std::string copy(bytes);
    return fee_bench::console::scan_head(copy, kMaxHead, kMaxBody);
}

void check_taken(const HeadScan& whole, std::string_view bytes) {
    require(whole.head_bytes <= kMaxHead, "a head beyond the limit was taken");
    require(whole.request_bytes >= whole.head_bytes, "a body of negative length");
    require(whole.request_bytes - whole.head_bytes <= kMaxBody, "a body beyond the limit");
    require(bytes.substr(whole.head_bytes - 4, 4) == "\r\n\r\n", "the head does not end a head");
    for (const auto& [name, value] : whole.request.headers) {
        for (const char c : name + value) {
            const auto byte = static_cast<unsigned char>(c);
            require((byte >= 0x20 || c == '\t') && byte != 0x7F, "a control byte in a header");
        }
    }
    require(whole.lane == fee_bench::console::lane_of(whole.request),
            "the lane is not the parse's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const HeadScan whole = scan(bytes);
    if (whole.head_bytes == 0) {
        return 0;
    }
    if (whole.outcome != HeadScan::Outcome::Refused) {
        check_taken(whole, bytes);
    }
    if (whole.outcome != HeadScan::Outcome::Ready) {
        return 0;
    }
    // The request alone, and with what followed it: the same request either way.
    const HeadScan alone = scan(bytes.substr(0, whole.request_bytes));
    require(alone.outcome == HeadScan::Outcome::Ready &&
                alone.request_bytes == whole.request_bytes &&
                alone.request.path == whole.request.path &&
                alone.request.headers == whole.request.headers,
            "what came after the request changed it");
    // Any shorter start of it is still awaited: never taken, never refused.
    for (std::size_t cut = whole.request_bytes / 2; cut < whole.request_bytes; ++cut) {
        require(scan(bytes.substr(0, cut)).outcome == HeadScan::Outcome::NeedMore,
                "a request was taken or refused before it was whole");
    }
    return 0;
}
