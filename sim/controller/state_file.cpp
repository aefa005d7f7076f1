#include "sim/controller/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "sim/controller/unique_fd.h"
#include "sim/write_all.h"

namespace sim {
namespace {

using StateBytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 8> kMagic{'V', 'S', 'I', 'M', 'S', 'T', 'A', 'T'};
// Where each value sits in the header: a start and a width; numbers high byte first.
struct HeaderField {
    std::size_t at;
    std::size_t width;
};
namespace header {
constexpr HeaderField kVersion{8, 2};
constexpr HeaderField kRecords{10, 2};
constexpr HeaderField kListSize{12, 2};
constexpr HeaderField kClock{14, 7};
constexpr HeaderField kDate{21, 3};  // yy mm dd
constexpr HeaderField kRate{24, 1};
constexpr HeaderField kFeeTotal{25, 4};
constexpr HeaderField kFlags{29, 1};  // kSettingsFlags
constexpr HeaderField kValue4B{30, 1};
constexpr HeaderField kWord47{31, 2};
constexpr HeaderField kValue56{33, 1};
constexpr HeaderField kValue57{34, 1};
constexpr HeaderField kModeE8{35, 1};
}  // namespace header
constexpr std::size_t kHeaderSize = header::kModeE8.at + header::kModeE8.width;

constexpr bool header_is_packed() {
    using namespace header;
    constexpr std::array<HeaderField, 13> fields{kVersion, kRecords,  kListSize, kClock,   kDate,
                                                 kRate,    kFeeTotal, kFlags,    kValue4B, kWord47,
                                                 kValue56, kValue57,  kModeE8};
    std::size_t next = kMagic.size();
    for (const HeaderField& f : fields) {
        if (f.at != next) {
            return false;
        }
        next += f.width;
    }
    return next == kHeaderSize && kClock.width == std::tuple_size_v<Clock>;
}
static_assert(header_is_packed(), "the header's fields follow each other from the magic on");
constexpr std::size_t kChecksumSize = 4;
constexpr std::size_t kListEntrySize = std::tuple_size_v<ListEntry>;
constexpr std::size_t kLargestFile = kHeaderSize + kChecksumSize +
                                     ControllerModel::kRecordCapacity * kRecordSize +
                                     ControllerModel::kListCapacity * kListEntrySize;

// Big-endian, highest byte first: 0x0102 with width 2 is shifted by 8, then by 0, and appends 01
// 02. Bytes of value above width are dropped, so the caller picks a width that holds it.
void put(StateBytes& out, std::uint32_t value, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void put(StateBytes& out, HeaderField field, std::uint32_t value) {
    for (std::size_t i = 0; i < field.width; ++i) {
        out[field.at + i] = static_cast<std::uint8_t>(value >> (8 * (field.width - 1 - i)));
    }
}

// The inverse of put: 01 02 gives 0x01 << 8 | 0x02 = 0x0102. Nothing checks the bounds here, so in
// must hold at + width bytes, and width must be at most 4 to fit the result.
std::uint32_t get(std::span<const std::uint8_t> in, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = value << 8 | in[at + i];
    }
    return value;
}

std::uint32_t get(std::span<const std::uint8_t> in, HeaderField field) {
    return get(in, field.at, field.width);
}

std::uint8_t byte_at(std::span<const std::uint8_t> in, HeaderField field, std::size_t i = 0) {
    return in[field.at + i];
}

Settings settings_of(std::span<const std::uint8_t> in) {
    Settings s;
    set_settings_flags(s, byte_at(in, header::kFlags));
    s.value_4b = byte_at(in, header::kValue4B);
    s.word_47 = static_cast<std::uint16_t>(get(in, header::kWord47));
    s.value_56 = byte_at(in, header::kValue56);
    s.value_57 = byte_at(in, header::kValue57);
    s.mode_e8 = byte_at(in, header::kModeE8);
    return s;
}

// The values the commands themselves never store; nullptr when all are in range.
const char* value_error(std::span<const std::uint8_t> in) {
    const std::uint8_t year = byte_at(in, header::kDate, 0);
    const std::uint8_t month = byte_at(in, header::kDate, 1);
    const std::uint8_t day = byte_at(in, header::kDate, 2);
    if (year > 99 || month < 1 || month > 12 || day < 1 || day > 31) {
        return "date out of range";
    }
    if (byte_at(in, header::kRate) == 0) {
        return "rate 0";
    }
    if ((byte_at(in, header::kFlags) & ~kKnownSettingsFlags) != 0) {
        return "unknown flags";
    }
    if (byte_at(in, header::kModeE8) > 3) {
        return "mode out of range 0-3";
    }
    return nullptr;
}

std::optional<ModelState> refuse(std::string& error, std::string why) {
    error = std::move(why);
    return std::nullopt;
}

StateRefused refused(const std::string& path, const std::string& why) {
    return StateRefused("state file " + path + ": " + why + "; not used");
}

// The directory whose entry the rename changes: "a/b/state" gives "a/b", "/state" gives "/", and a
// bare "state" gives ".".
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Bit by bit: a state is small.
std::uint32_t state_checksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) {
            // 0U - (crc & 1U) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch. With no input at all, the start value is
            // just inverted and the result is 0.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

StateBytes encode_state(const ModelState& state) {
    StateBytes out(kHeaderSize, 0);
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    put(out, header::kVersion, kStateVersion);
    put(out, header::kRecords, static_cast<std::uint32_t>(state.records.size()));
    put(out, header::kListSize, static_cast<std::uint32_t>(state.list.size()));
    std::copy(state.clock.begin(), state.clock.end(),
              out.begin() + static_cast<long>(header::kClock.at));
    const Date& d = state.date;
    put(out, header::kDate, static_cast<std::uint32_t>(d.year << 16 | d.month << 8 | d.day));
    put(out, header::kRate, state.rate);
    put(out, header::kFeeTotal, state.fee_total);
    const Settings& s = state.settings;
    put(out, header::kFlags, settings_flags(s));
    put(out, header::kValue4B, s.value_4b);
    put(out, header::kWord47, s.word_47);
    put(out, header::kValue56, s.value_56);
    put(out, header::kValue57, s.value_57);
    put(out, header::kModeE8, s.mode_e8);
    for (const Record& r : state.records) {
        out.insert(out.end(), r.begin(), r.end());
    }
    for (const ListEntry& e : state.list) {
        out.insert(out.end(), e.begin(), e.end());
    }
    put(out, state_checksum(out), 4);
    return out;
}

std::optional<ModelState> decode_state(std::span<const std::uint8_t> in, std::string& error) {
    if (in.size() >= kMagic.size() && !std::equal(kMagic.begin(), kMagic.end(), in.begin())) {
        return refuse(error, "not a state file (wrong magic)");
    }
    if (in.size() < kHeaderSize + kChecksumSize) {
        return refuse(error, "too short (" + std::to_string(in.size()) + " bytes)");
    }
    if (get(in, header::kVersion) != kStateVersion) {
        return refuse(error, "version " + std::to_string(get(in, header::kVersion)) +
                                 ", expected " + std::to_string(kStateVersion));
    }
    const std::size_t records = get(in, header::kRecords);
    const std::size_t entries = get(in, header::kListSize);
    if (records > ControllerModel::kRecordCapacity || entries > ControllerModel::kListCapacity) {
        return refuse(error, "count out of range (records 0-" +
                                 std::to_string(ControllerModel::kRecordCapacity) + ", list 0-" +
                                 std::to_string(ControllerModel::kListCapacity) + ")");
    }
    const std::size_t size =
        kHeaderSize + records * kRecordSize + entries * kListEntrySize + kChecksumSize;
    if (in.size() != size) {
        return refuse(error, "size " + std::to_string(in.size()) + " bytes, expected " +
                                 std::to_string(size));
    }
    if (state_checksum(in.first(size - kChecksumSize)) != get(in, size - kChecksumSize, 4)) {
        return refuse(error, "checksum mismatch");
    }
    if (const char* why = value_error(in)) {
        return refuse(error, why);
    }
    ModelState state;
    std::copy_n(in.begin() + static_cast<long>(header::kClock.at), state.clock.size(),
                state.clock.begin());
    state.date = {byte_at(in, header::kDate, 0), byte_at(in, header::kDate, 1),
                  byte_at(in, header::kDate, 2)};
    state.rate = byte_at(in, header::kRate);
    state.fee_total = get(in, header::kFeeTotal);
    state.settings = settings_of(in);
    std::size_t at = kHeaderSize;
    state.records.resize(records);
    for (Record& r : state.records) {
        std::copy_n(in.begin() + static_cast<long>(at), r.size(), r.begin());
        at += r.size();
    }
    state.list.resize(entries);
    for (ListEntry& e : state.list) {
        std::copy_n(in.begin() + static_cast<long>(at), e.size(), e.begin());
        at += e.size();
    }
    return state;
}

std::optional<ModelState> load_state(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when path is a FIFO; the fstat below
    // then refuses it.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw refused(path, std::strerror(errno));
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw refused(path, "not a regular file");
    }
    if (static_cast<std::size_t>(st.st_size) > kLargestFile) {
        throw refused(path, "size " + std::to_string(st.st_size) + " bytes, more than any state (" +
                                std::to_string(kLargestFile) + " bytes at most)");
    }
    // One byte more than any valid state: if the file has grown since fstat, the extra byte is
    // read too and decode_state refuses the size instead of accepting a cut-off copy.
    StateBytes bytes(kLargestFile + 1);
    std::size_t got = 0;
    for (ssize_t n = 0; got < bytes.size(); got += static_cast<std::size_t>(n)) {
        n = read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            // continue still runs the loop's increment, so n must be 0 here; the -1 would move got
            // backwards.
            n = 0;
            continue;
        }
        if (n < 0) {
            throw refused(path, std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
    }
    bytes.resize(got);
    std::string error;
    std::optional<ModelState> state = decode_state(bytes, error);
    if (!state) {
        throw refused(path, error);
    }
    return state;
}

std::optional<std::string> save_state(const std::string& path, const ModelState& state) {
    const std::string dir = directory_of(path);
    // Made in the same directory because rename cannot cross file systems. mkostemp replaces the
    // X's in this string, which afterwards holds the real name for rename and unlink.
    std::string temporary = path + ".XXXXXX";
    UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) {
        return "cannot make a temporary file beside " + path + ": " + std::strerror(errno);
    }
    const StateBytes bytes = encode_state(state);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    const bool written = write_all(fd.get(), bytes.data(), bytes.size()) && fsync(fd.get()) == 0;
    // Kept now because closing the descriptor may change errno. Below, a failed write reports this
    // value and a failed rename the current one.
    const int saved = errno;
    fd.reset();
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(written ? errno : saved);
        ::unlink(temporary.c_str());
        return "cannot write " + path + ": " + why;
    }
    // The rename itself lasts only once the directory is on disk too.
    const UniqueFd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd) {
        fsync(dir_fd.get());
    }
    return std::nullopt;
}

}  // namespace sim
