// One line of trace text, built on the stack: a fixed buffer that silently stops growing when
// full, so a trace never allocates and never overruns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Room for a whole line: the largest frame (266 bytes) in hex and the line's prefix.
inline constexpr std::size_t kTraceLineSize = 1024;

class TraceText {
  public:
    TraceText& add(const char* text);
    TraceText& add(const char* text, std::size_t length);
    TraceText& number(long long value);
    // Zero-padded to width digits (time stamps).
    TraceText& padded(unsigned value, int width);
    // "96 34 55": bytes in upper-case hex, one space apart.
    TraceText& hex(const std::uint8_t* bytes, std::size_t count);
    // "0x12345678"
    TraceText& hex32(std::uint32_t value);

    const char* c_str() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    void put(char c);

    // One byte is kept for the line's newline and one for the terminating zero.
    static constexpr std::size_t kCapacity = kTraceLineSize - 2;
    char data_[kTraceLineSize] = {};
    std::size_t size_ = 0;
};

}  // namespace platform
