#include "sim/bench/bench_dir.h"

#include "sim/bench/bench_names.h"

namespace simbench {

namespace {

// The span only borrows text, which must outlive its use.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

}  // namespace

// For a card a.img, the first replace of process 1234 on POSIX writes .a.img.1234-0.tmp, then
// renames it to a.img.
bool BenchDir::replace(std::string_view name, std::span<const std::uint8_t> bytes,
                       int pause_ms) const {
    // ".NAME." and a part of this process's own, so the name never clashes with a file
    // planted there, nor with a card name (which never starts with '.').
    return files::replace_file(file(std::string(".").append(name).append(".")), file(name), bytes,
                               pause_ms);
}

std::optional<std::string> BenchDir::field() const {
    const auto contents = files::read_file(file(kFieldFile), kMaxFieldFile);
    if (!contents) {
        return std::nullopt;
    }
    return field_image(as_text(*contents));
}

bool BenchDir::place(std::string_view name) const {
    if (!valid_image_name(name)) {
        return false;
    }
    const std::string line = std::string(name).append("\n");
    return replace(kFieldFile, as_bytes(line));
}

bool BenchDir::clear_field() const {
    return files::remove_file(file(kFieldFile));
}

bool BenchDir::unplugged() const {
    return files::exists(file(kUnpluggedFile));
}

bool BenchDir::set_unplugged(bool unplugged) const {
    if (!unplugged) {
        return files::remove_file(file(kUnpluggedFile));
    }
    // The file's presence is the whole flag, so it is written empty, and one already there is left
    // alone.
    return unplugged == this->unplugged() || replace(kUnpluggedFile, {});
}

std::optional<KeyStore> BenchDir::keys() const {
    const std::string path = file(kKeysFile);
    const auto contents = files::read_file(path, kMaxKeysFile);
    if (!contents) {
        // read_file gives nothing for a missing and for a refused file alike; exists tells them
        // apart. It also counts a dangling link as present, so that is refused rather than taken
        // for an empty store.
        return files::exists(path) ? std::nullopt : std::optional<KeyStore>(KeyStore{});
    }
    return keys_from_text(as_text(*contents));
}

bool BenchDir::save_keys(const KeyStore& keys) const {
    return replace(kKeysFile, as_bytes(keys_to_text(keys)));
}

std::optional<Blocks> BenchDir::read_card(std::string_view name) const {
    if (!valid_image_name(name)) {
        return std::nullopt;
    }
    const auto image = files::read_file(file(name), kImageSize4k);
    if (!image) {
        return std::nullopt;
    }
    return blocks_from_image(*image);
}

bool BenchDir::write_card(std::string_view name, const Blocks& blocks) const {
    if (!valid_image_name(name)) {
        return false;
    }
    const Bytes image = image_from_blocks(blocks);
    // Parsing the image back first means that blocks of a count no image size allows leave the
    // card's file untouched.
    return blocks_from_image(image).has_value() && replace(name, image, write_pause_ms_);
}

bool BenchDir::card_exists(std::string_view name) const {
    return valid_image_name(name) && files::exists(file(name));
}

bool BenchDir::card_read_only(std::string_view name) const {
    return valid_image_name(name) && files::read_only(file(name));
}

bool BenchDir::card_is_link(std::string_view name) const {
    return valid_image_name(name) && files::is_link(file(name));
}

ReaderFaultPlan BenchDir::reader_faults() const {
    const auto contents = files::read_file(file(kReaderFaultsFile), kMaxFaultsFile);
    // Unlike keys(), a missing, refused or oversized file (over 16384 bytes) simply means no
    // planned faults.
    return contents ? reader_plan_from_text(as_text(*contents)) : ReaderFaultPlan{};
}

std::optional<std::string> BenchDir::reader_faults_refused() const {
    const std::string path = file(kReaderFaultsFile);
    if (!files::exists(path) || files::read_file(path, kMaxFaultsFile)) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> size = files::file_size(path);
    if (!size) {
        return std::string(kReaderFaultsFile) + " is not a regular file";
    }
    if (*size > kMaxFaultsFile) {
        return std::string(kReaderFaultsFile) + " holds " + std::to_string(*size) +
               " bytes, more than the " + std::to_string(kMaxFaultsFile) + " a plan may hold";
    }
    return std::string(kReaderFaultsFile) + " cannot be read";
}

bool BenchDir::save_reader_faults(const ReaderFaultPlan& plan) const {
    if (plan.empty()) {
        return files::remove_file(file(kReaderFaultsFile));
    }
    return replace(kReaderFaultsFile, as_bytes(reader_plan_to_text(plan)));
}

bool BenchDir::log_call(const CallRecord& record) const {
    const std::string log = file(kCallLogFile);
    const auto size = files::file_size(log);
    // The size is checked before the append, so a log one byte short of the limit takes one more
    // line and is moved at the next call. A failed rename does not stop the append, whose result
    // is the one returned.
    if (size && *size >= kCallLogRotateSize) {
        files::rename_file(log, file(kOldCallLogFile));
    }
    return files::append_line(log, format_call_line(record));
}

}  // namespace simbench
