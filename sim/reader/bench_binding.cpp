/*
 * Runs one reader call against a bench directory. Constructing a BenchCall takes the lock and
 * copies plug, key store and card into the model; apply_planned_fault may then change the model
 * before the call does its work; finish compares the model with the copies kept in blocks_ and
 * keys_, writes back what differs and logs the call. The lock member lives as long as the object,
 * so load, work and write-back belong in one BenchCall.
 */
#include "sim/reader/bench_binding.h"

#include "numbers/number_text.h"
#include "reader/vendor_calls.h"

namespace simreader {

namespace {

constexpr const char* kDirVariable = "SIMREADER_DIR";
// A test that kills a host mid-write sets this to a pause in milliseconds; unset, no pause.
constexpr const char* kWritePauseVariable = "SIMREADER_TEST_WRITE_PAUSE_MS";
constexpr int kMaxWritePause = 60000;

int write_pause() {
    const auto text = simbench::files::environment(kWritePauseVariable);
    if (!text) {
        return 0;
    }
    const numbers::ParsedNumber pause =
        numbers::parse_unsigned(*text, kMaxWritePause, numbers::Radix::DecimalOnly);
    // An outcome other than Ok counts as no pause, so a malformed value does not fail the call.
    return pause.outcome == numbers::NumberText::Ok ? static_cast<int>(pause.value) : 0;
}

constexpr int kRequest = tagwell::vendor_ordinal("request_card");
constexpr int kSelect = tagwell::vendor_ordinal("select_card");
constexpr int kResolve = tagwell::vendor_ordinal("resolve_serial");
constexpr int kRead = tagwell::vendor_ordinal("read_block");
constexpr int kWrite = tagwell::vendor_ordinal("write_block");
constexpr int kInfo = tagwell::vendor_ordinal("query_info");
constexpr int kBlockArg = 1;

// Whether the call's bytes go into the shared log: the information, the card's answers and
// the data blocks read or written. Keys stored, and trailers read or written (key B may read
// back in the clear), are logged without their bytes.
bool logs_data(const simreader_call& call, const MifareCard* card) {
    switch (call.ordinal) {
        case kRequest:
        case kSelect:
        case kResolve:
        case kInfo:
            return true;
        case kRead:
        case kWrite:
            // The number is cut to its low byte as in the model's read and write, so the group is
            // that of the block really accessed: 0x107 becomes block 7, the trailer of sector 1,
            // and its bytes stay out of the log.
            return card != nullptr && card->layout().group_of(call.args[kBlockArg] & 0xFF) != 3;
        default:
            return false;
    }
}

simbench::CallRecord record_of(const simreader_call& call, const MifareCard* card, int status) {
    simbench::CallRecord record{
        simbench::files::utc_now(), simbench::files::process_id(), "", {}, status, {}};
    const auto shape = simbench::call_shape(call.ordinal);
    record.call = shape ? std::string(shape->name) : "ordinal_" + std::to_string(call.ordinal);
    for (int i = 0; i < call.arg_count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const std::string name =
            shape && index < shape->args.size() ? std::string(shape->args[index]) : "arg";
        record.args.emplace_back(name, call.args[i]);
    }
    if (logs_data(call, card)) {
        record.data.assign(call.data, call.data + call.data_size);
    }
    return record;
}

}  // namespace

std::optional<std::string> bench_directory() {
    auto dir = simbench::files::environment(kDirVariable);
    if (!dir || dir->empty()) {
        return std::nullopt;
    }
    return dir;
}

BenchCall::BenchCall(ReaderModel& model, const std::string& dir)
    : model_(model), dir_(dir), lock_(dir_) {
    dir_.set_write_pause(write_pause());
    if (ready()) {
        load();
    }
}

void BenchCall::load() {
    model_.set_plugged(!dir_.unplugged());
    const auto keys = dir_.keys();
    // keys_refused_ lets finish report a changed key store as failed before it reaches save_keys,
    // so the empty store used here does not replace the refused file.
    keys_refused_ = !keys;
    keys_ = keys ? *keys : simbench::KeyStore{};
    model_.set_keys(keys_);
    image_ = dir_.field();
    auto blocks = image_ ? dir_.read_card(*image_) : std::nullopt;
    if (!blocks) {
        image_.reset();
        model_.remove_card();
        return;
    }
    // Copied before the move below, as finish needs the contents from before the call to tell
    // whether the card changed.
    blocks_ = *blocks;
    model_.adopt_card(*image_, std::move(*blocks));
}

void BenchCall::apply_planned_fault(int ordinal) {
    simbench::ReaderFaultPlan plan = dir_.reader_faults();
    const simbench::ReaderFault* fault = simbench::take_reader_fault(plan, ordinal);
    if (fault == nullptr) {
        return;
    }
    // The shortened plan goes back to the directory before the fault acts, so a later call does
    // not meet it again.
    dir_.save_reader_faults(plan);
    if (fault->kind == simbench::ReaderFaultKind::Fail) {
        model_.fail_call(ordinal, 0, fault->status);
        return;
    }
    dir_.clear_field();
    image_.reset();
    model_.remove_card();
}

int BenchCall::finish(const simreader_call& call) {
    int status = call.status;
    if (ready()) {
        const MifareCard* card = model_.card();
        if (image_ && card != nullptr && card->blocks() != blocks_ &&
            !dir_.write_card(*image_, card->blocks())) {
            status = SIMREADER_BENCH_FAILED;
        }
        if (model_.keys() != keys_ && (keys_refused_ || !dir_.save_keys(model_.keys()))) {
            status = SIMREADER_BENCH_FAILED;
        }
        // Logged last, so the record carries the status after the write-backs.
        dir_.log_call(record_of(call, card, status));
    }
    return status;
}

}  // namespace simreader
