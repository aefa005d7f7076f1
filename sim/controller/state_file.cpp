/*
 * Turns a ModelState into one flat run of bytes and back, and moves those bytes to and from disk.
 * Saving encodes the state, writes and syncs a temporary file, then renames it into place. Loading
 * reads the file into a bounded buffer and hands it to the decoder, which checks magic, length,
 * version, counts, exact size, checksum and value ranges in that order, because later checks read
 * fields that earlier ones have shown to be there. Encoder and decoder share fixed header offsets,
 * so a change of layout must be made in both.
 */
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
// magic (8), version (2), record count (2), list size (2), clock (7), date (3), rate (1),
// fee total (4), flags (1), 4B value (1), 47 word (2), 56 value (1), 57 value (1), E8 mode (1)
constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kChecksumSize = 4;
constexpr std::size_t kListEntrySize = std::tuple_size_v<ListEntry>;
// The size with records and list both at capacity. load_state uses it to turn away a bigger file
// and to size its buffer.
constexpr std::size_t kLargestFile = kHeaderSize + kChecksumSize +
                                     ControllerModel::kRecordCapacity * kRecordSize +
                                     ControllerModel::kListCapacity * kListEntrySize;

constexpr std::uint8_t kFlag48 = 0x01;
constexpr std::uint8_t kFlag44 = 0x02;
constexpr std::uint8_t kFlag53 = 0x04;
constexpr std::uint8_t kFlagE0 = 0x08;
constexpr std::uint8_t kInitialised = 0x10;
constexpr std::uint8_t kKnownFlags = 0x1F;

// Big-endian, highest byte first: 0x0102 with width 2 is shifted by 8, then by 0, and appends 01
// 02. Bytes of value above width are dropped, so the caller picks a width that holds it.
void put(StateBytes& out, std::uint32_t value, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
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

// Packs the five booleans into one byte: flag_48 and initialised alone give 0x01 | 0x10 = 0x11.
// settings_of unpacks with the same masks.
std::uint8_t flags_of(const Settings& s) {
    return static_cast<std::uint8_t>((s.flag_48 ? kFlag48 : 0) | (s.flag_44 ? kFlag44 : 0) |
                                     (s.flag_53 ? kFlag53 : 0) | (s.flag_e0 ? kFlagE0 : 0) |
                                     (s.initialised ? kInitialised : 0));
}

Settings settings_of(std::span<const std::uint8_t> in) {
    // The flags follow magic, version, two counts, clock, date, rate and fee total: 8 + 2 + 2 + 2
    // + 7 + 3 + 1 + 4 = 29. The caller has already made sure that the whole header is there.
    const std::uint8_t flags = in[29];
    Settings s;
    s.flag_48 = (flags & kFlag48) != 0;
    s.flag_44 = (flags & kFlag44) != 0;
    s.flag_53 = (flags & kFlag53) != 0;
    s.flag_e0 = (flags & kFlagE0) != 0;
    s.initialised = (flags & kInitialised) != 0;
    s.value_4b = in[30];
    s.word_47 = static_cast<std::uint16_t>(get(in, 31, 2));
    s.value_56 = in[33];
    s.value_57 = in[34];
    s.mode_e8 = in[35];
    return s;
}

// The values the commands themselves never store; nullptr when all are in range.
const char* value_error(std::span<const std::uint8_t> in) {
    const std::uint8_t year = in[21];
    const std::uint8_t month = in[22];
    const std::uint8_t day = in[23];
    if (year > 99 || month < 1 || month > 12 || day < 1 || day > 31) {
        return "date out of range";
    }
    if (in[24] == 0) {
        return "rate 0";
    }
    // Bits 5-7 have no meaning in this version, so a byte such as 0x20 is refused rather than
    // silently lost at the next save.
    if ((in[29] & ~kKnownFlags) != 0) {
        return "unknown flags";
    }
    if (in[35] > 3) {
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
    StateBytes out(kMagic.begin(), kMagic.end());
    put(out, kStateVersion, 2);
    put(out, static_cast<std::uint32_t>(state.records.size()), 2);
    put(out, static_cast<std::uint32_t>(state.list.size()), 2);
    out.insert(out.end(), state.clock.begin(), state.clock.end());
    out.insert(out.end(), {state.date.year, state.date.month, state.date.day, state.rate});
    put(out, state.fee_total, 4);
    const Settings& s = state.settings;
    out.insert(out.end(), {flags_of(s), s.value_4b});
    put(out, s.word_47, 2);
    out.insert(out.end(), {s.value_56, s.value_57, s.mode_e8});
    for (const Record& r : state.records) {
        out.insert(out.end(), r.begin(), r.end());
    }
    for (const ListEntry& e : state.list) {
        out.insert(out.end(), e.begin(), e.end());
    }
    // The checksum is computed before put appends anything, so it covers every byte ahead of it,
    // header included, and not itself.
    put(out, state_checksum(out), 4);
    return out;
}

std::optional<ModelState> decode_state(std::span<const std::uint8_t> in, std::string& error) {
    // Tested before the length, so a short file of another kind is reported as such. Under eight
    // bytes there is no full magic to compare, and the next check reports the length.
    if (in.size() >= kMagic.size() && !std::equal(kMagic.begin(), kMagic.end(), in.begin())) {
        return refuse(error, "not a state file (wrong magic)");
    }
    if (in.size() < kHeaderSize + kChecksumSize) {
        return refuse(error, "too short (" + std::to_string(in.size()) + " bytes)");
    }
    if (get(in, 8, 2) != kStateVersion) {
        return refuse(error, "version " + std::to_string(get(in, 8, 2)) + ", expected " +
                                 std::to_string(kStateVersion));
    }
    const std::size_t records = get(in, 10, 2);
    const std::size_t entries = get(in, 12, 2);
    // Two-byte counts can reach 65535; bounding them first limits how much the resizes below can
    // allocate.
    if (records > ControllerModel::kRecordCapacity || entries > ControllerModel::kListCapacity) {
        return refuse(error, "count out of range (records 0-" +
                                 std::to_string(ControllerModel::kRecordCapacity) + ", list 0-" +
                                 std::to_string(ControllerModel::kListCapacity) + ")");
    }
    // The counts must account for the file to the byte: no records and an empty list need 36 + 0 +
    // 0 + 4 = 40. Spare bytes at the end are refused like missing ones, and the copies below need
    // no bounds checks.
    const std::size_t size =
        kHeaderSize + records * kRecordSize + entries * kListEntrySize + kChecksumSize;
    if (in.size() != size) {
        return refuse(error, "size " + std::to_string(in.size()) + " bytes, expected " +
                                 std::to_string(size));
    }
    // The last four bytes are left out of the sum because they hold it.
    if (state_checksum(in.first(size - kChecksumSize)) != get(in, size - kChecksumSize, 4)) {
        return refuse(error, "checksum mismatch");
    }
    // A matching checksum shows only that the bytes are as written, not that the values are
    // usable, so the ranges are still checked.
    if (const char* why = value_error(in)) {
        return refuse(error, why);
    }
    ModelState state;
    std::copy_n(in.begin() + 14, state.clock.size(), state.clock.begin());
    state.date = {in[21], in[22], in[23]};
    state.rate = in[24];
    state.fee_total = get(in, 25, 4);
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
