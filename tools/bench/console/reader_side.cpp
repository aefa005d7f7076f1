/*
 * Reads and changes a reader's bench directory for requests, answers in JSON and turns refusals
 * into ApiErrors with an HTTP status. A change takes the directory's lock with the wait
 * lock_wait_ms allows, passes it to check_lock, and only then reads the card or fault plan it
 * builds on and writes the result, so that reading and writing form one step for other processes
 * that take the lock. Plain readings take no lock here. The methods share the card index and the
 * time a lock was last found busy.
 */
#include "tools/bench/console/reader_side.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "reader/trailer.h"
#include "sim/card/card_layout.h"
#include "tools/bench/console/api_body.h"
#include "tools/bench/console/dir_files.h"
#include "tools/bench/console/reader_json.h"

namespace fee_bench::console {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The last max bytes of the file from its first whole line.
std::string read_lines_tail(const std::string& path, std::size_t max) {
    FileTail tail = read_tail(path, max);
    if (tail.cut) {
        // A cut tail may start in the middle of a line, so all bytes through the first newline go:
        // "ab\ncd\n" becomes "cd\n". Without a newline the tail is a piece of one line, and
        // nothing is kept.
        const std::size_t first = tail.bytes.find('\n');
        tail.bytes.erase(0, first == std::string::npos ? tail.bytes.size() : first + 1);
    }
    // The move is spelled out because bytes is a member of the local, which a plain return would
    // copy.
    return std::move(tail.bytes);
}

// Throws instead of returning a verdict, so a caller can use the name on the very next line.
void check_name(const std::string& name) {
    if (const auto problem = simbench::image_name_problem(name)) {
        throw ApiError(400, "not a card name: " + *problem);
    }
}

std::optional<simbench::Uid> parse_uid(const std::string& text) {
    // Digits are checked before conversion because std::stoul would also accept a sign or leading
    // spaces, and throws on text that holds no number.
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    simbench::Uid uid{};
    for (std::size_t i = 0; i < uid.size(); ++i) {
        // Byte i comes from the digits at 2i and 2i + 1: "12345678" gives 0x12 first, then 0x34.
        uid.at(i) = static_cast<std::uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    }
    return uid;
}

// Keeps the plan's order, and a fault planned twice is named twice.
Json fault_names(const simbench::ReaderFaultPlan& plan) {
    Json names = Json::array();
    for (const simbench::ReaderFault* fault : plan) {
        names.push_back(fault->name);
    }
    return names;
}

// The directory is checked before the index watches it, so the index never scans a path that
// is no directory.
simbench::BenchDir checked_dir(const std::string& dir) {
    // Returned by value so that the constructor can run this check inside its initializer list.
    simbench::BenchDir bench(dir);
    if (!bench.exists()) {
        throw std::runtime_error(dir + " is not a directory");
    }
    return bench;
}

}  // namespace

// The bench directory's lock is waited for at most kLockWaitMs: a host that holds it longer
// (one stopped in a debugger, say) gets the console's changes refused, not left hanging. Once
// a wait has run out, the changes that come while it is still recent do not wait again: a
// queue of them would otherwise be answered one wait after another.
int ReaderSide::lock_wait_ms() const {
    // With no busy lock seen yet the full wait applies. After a wait runs out, a change coming 1.5
    // seconds later gets 0 and one coming 2.5 seconds later waits 2000 ms again, provided no other
    // change found the lock busy in between. The steady clock keeps this independent of changes to
    // the system's time.
    std::lock_guard lock(busy_mutex_);
    const bool recent = busy_seen_ && std::chrono::steady_clock::now() - *busy_seen_ <
                                          std::chrono::milliseconds(kLockWaitMs);
    return recent ? 0 : kLockWaitMs;
}

// Returning normally means the lock is held, so a caller may go on to change the directory.
void ReaderSide::check_lock(const simbench::BenchDir::Lock& lock) const {
    if (lock.busy()) {
        {
            std::lock_guard guard(busy_mutex_);
            // Noted for each busy lock, also by a change that did not wait, so the recent period
            // starts again each time.
            busy_seen_ = std::chrono::steady_clock::now();
        }
        throw ApiError(503, "bench busy, try again");
    }
    if (!lock.held()) {
        throw ApiError(500, "the bench directory could not be locked");
    }
}

// Members are built in the order the class declares them, dir_ before index_. With the
// declarations swapped, the index would be given a directory not yet built.
ReaderSide::ReaderSide(const std::string& dir) : dir_(checked_dir(dir)), index_(dir_) {}

std::uint64_t ReaderSide::refresh() const {
    return index_.refresh();
}

// Fresh without a look at the whole directory: the index takes in what changed first.
Json ReaderSide::cards() const {
    index_.refresh();
    return index_.cards(kMaxImages);
}

// Works on the log's tail only, so fewer than kCallsShown calls may come back even from a longer
// log, when its lines are long.
Json ReaderSide::calls() const {
    const std::string text =
        read_lines_tail(simbench::files::join(dir_.path(), simbench::kCallLogFile), kCallLogTail);
    std::vector<Json> calls;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline. It then ends with the text, and start moves past the
        // end, which stops the loop.
        end = end == std::string::npos ? text.size() : end;
        // A line that does not parse as a call is passed over, so one bad line does not cost the
        // others.
        if (const auto call =
                simbench::parse_call_line(std::string_view(text).substr(start, end - start))) {
            calls.push_back(call_json(*call));
        }
        start = end + 1;
    }
    // Drops the oldest: of 250 parsed calls the first 50 are skipped, and the last 200 stay in the
    // log's order.
    const std::size_t skip = calls.size() > kCallsShown ? calls.size() - kCallsShown : 0;
    return Json(std::vector<Json>(calls.begin() + static_cast<long>(skip), calls.end()));
}

// A null field means that no card is placed. field_card_ok is false in that case too, so it tells
// of an unreadable card only together with a field that is not null.
Json ReaderSide::state() const {
    const std::optional<std::string> field = dir_.field();
    const std::optional<std::string> faults_refused = dir_.reader_faults_refused();
    return {{"dir", dir_.path()},
            {"plugged", !dir_.unplugged()},
            {"field", field ? Json(*field) : Json(nullptr)},
            {"field_card_ok", field && dir_.read_card(*field).has_value()},
            {"cards", cards()},
            {"calls", calls()},
            {"faults", fault_names(dir_.reader_faults())},
            {"faults_refused", faults_refused ? Json(*faults_refused) : Json(nullptr)}};
}

Json ReaderSide::card(const std::string& name) const {
    check_name(name);
    const std::optional<simbench::Blocks> blocks = dir_.read_card(name);
    if (!blocks) {
        throw ApiError(404, "no card image named \"" + name + "\" (1024 or 4096 bytes)");
    }
    return card_json(name, *blocks);
}

void ReaderSide::set_plugged(bool plugged) const {
    // The lock is a named local, so it is kept until the method returns and covers the change
    // below.
    const simbench::BenchDir::Lock lock(dir_, lock_wait_ms());
    check_lock(lock);
    // The directory records being unplugged, the opposite of the argument, hence the negation.
    if (!lock.held() || !dir_.set_unplugged(!plugged)) {
        throw ApiError(500, "the bench directory could not be changed");
    }
}

void ReaderSide::place(const std::string& name) const {
    check_name(name);
    const simbench::BenchDir::Lock lock(dir_, lock_wait_ms());
    check_lock(lock);
    // Looked up under the lock, so that a process that also takes the lock cannot remove the image
    // between this check and the placing.
    if (!dir_.read_card(name)) {
        throw ApiError(404, "no card image named \"" + name + "\" (1024 or 4096 bytes)");
    }
    if (!lock.held() || !dir_.place(name)) {
        throw ApiError(500, "the bench directory could not be changed");
    }
}

void ReaderSide::take_off() const {
    const simbench::BenchDir::Lock lock(dir_, lock_wait_ms());
    check_lock(lock);
    if (!lock.held() || !dir_.clear_field()) {
        throw ApiError(500, "the bench directory could not be changed");
    }
}

Json ReaderSide::create(const std::string& name, bool is4k,
                        const std::optional<std::string>& uid_text) const {
    check_name(name);
    // Drawn in any case and replaced below when the request gives a UID. An unreadable UID is
    // refused, not exchanged for the random one.
    simbench::Uid uid = simbench::random_uid();
    if (uid_text) {
        const std::optional<simbench::Uid> given = parse_uid(*uid_text);
        if (!given) {
            throw ApiError(400, "a UID is 8 hex digits, e.g. 12345678");
        }
        uid = *given;
    }
    const simbench::BenchDir::Lock lock(dir_, lock_wait_ms());
    check_lock(lock);
    // Asked under the lock: of two requests creating the same name, the second finds the first
    // one's card and gets the 409.
    if (dir_.card_exists(name)) {
        throw ApiError(409, "a card named \"" + name + "\" exists already");
    }
    const simbench::Blocks blocks = simbench::new_card(uid, is4k);
    // Calls write_card directly, not write(), since the name was just found unused and there is no
    // read-only image to respect.
    if (!lock.held() || !dir_.write_card(name, blocks)) {
        throw ApiError(500, "the card image could not be written");
    }
    return card_summary_json(name, &blocks);
}

// Takes no lock itself. A caller that means to write the card back must hold the lock before
// calling, or a change made in between would be overwritten; image() only reads and goes without.
simbench::Blocks ReaderSide::existing_card(const std::string& name) const {
    std::optional<simbench::Blocks> blocks = dir_.read_card(name);
    if (!blocks) {
        throw ApiError(404, "no card image named \"" + name + "\" (1024 or 4096 bytes)");
    }
    return std::move(*blocks);
}

// The last step of each edit of an existing card, called with the lock already held. The read-only
// mark is checked here, so upload, write_block and set_keys all respect it.
void ReaderSide::write(const std::string& name, const simbench::Blocks& blocks) const {
    if (dir_.card_read_only(name)) {
        throw ApiError(409, "the card image \"" + name +
                                "\" is read-only: its owner marked it to stay as it is");
    }
    if (!dir_.write_card(name, blocks)) {
        throw ApiError(500, "the card image could not be written");
    }
}

Json ReaderSide::upload(const std::string& name, const std::vector<std::uint8_t>& image,
                        bool replace) const {
    check_name(name);
    // The size is judged before the lock is taken, so an image of the wrong size is refused
    // without waiting for another process.
    const std::optional<simbench::Blocks> blocks = simbench::blocks_from_image(image);
    if (!blocks) {
        throw ApiError(400,
                       "a card image is 1024 or 4096 bytes, not " + std::to_string(image.size()));
    }
    const simbench::BenchDir::Lock lock(dir_, lock_wait_ms());
    check_lock(lock);
    // With replace set an existing card is overwritten, but write() still refuses one that is
    // read-only.
    if (!replace && dir_.card_exists(name)) {
        throw ApiError(409, "a card named \"" + name + "\" exists already");
    }
    write(name, *blocks);
    return card_summary_json(name, &*blocks);
}

std::vector<std::uint8_t> ReaderSide::image(const std::string& name) const {
    check_name(name);
    return simbench::image_from_blocks(existing_card(name));
}

Json ReaderSide::write_block(const std::string& name, int block,
                             const std::vector<std::uint8_t>& bytes) const {
    check_name(name);
    const simbench::BenchDir::Lock lock(dir_, lock_wait_ms());
    check_lock(lock);
    // Read after the lock is taken, because the whole image is written back below: a copy read
    // earlier could undo another process's change to a different block.
    simbench::Blocks blocks = existing_card(name);
    if (block == 0) {
        throw ApiError(400,
                       "block 0 holds the UID and the maker's bytes: make a card with "
                       "another UID instead");
    }
    // The sign is tested before the cast to an unsigned type. For a card of 64 blocks, 63 is the
    // last one accepted and the message says 1 to 63.
    if (block < 0 || static_cast<std::size_t>(block) >= blocks.size()) {
        throw ApiError(400, "a " + std::string(simbench::is4k(blocks) ? "4K" : "1K") +
                                " card has blocks 1 to " + std::to_string(blocks.size() - 1));
    }
    std::copy(bytes.begin(), bytes.end(), blocks.at(static_cast<std::size_t>(block)).begin());
    write(name, blocks);
    return card_json(name, blocks);
}

Json ReaderSide::set_keys(const std::string& name, int sector, const TrailerEdit& edit) const {
    check_name(name);
    const simbench::BenchDir::Lock lock(dir_, lock_wait_ms());
    check_lock(lock);
    simbench::Blocks blocks = existing_card(name);
    const simreader::CardLayout layout(simbench::is4k(blocks));
    if (sector < 0 || sector >= layout.sectors()) {
        throw ApiError(400, "a " + std::string(simbench::is4k(blocks) ? "4K" : "1K") +
                                " card has sectors 0 to " + std::to_string(layout.sectors() - 1));
    }
    // A reference into the local blocks, so the edits below land in the copy that write() stores.
    tagwell::Block& trailer = blocks.at(static_cast<std::size_t>(layout.trailer_of(sector)));
    // A part that is not given leaves its bytes as they were read: with only key_b set, key A and
    // the access bytes stay.
    const auto put = [&trailer](const std::optional<std::vector<std::uint8_t>>& part,
                                std::size_t offset) {
        if (part) {
            std::copy(part->begin(), part->end(), trailer.begin() + static_cast<long>(offset));
        }
    };
    put(edit.key_a, tagwell::kKeyAOffset);
    put(edit.access, tagwell::kAccessOffset);
    put(edit.key_b, tagwell::kKeyBOffset);
    // One write carries all the parts given, so a refusal by write() leaves none of them applied.
    write(name, blocks);
    return card_json(name, blocks);
}

void ReaderSide::plan_fault(const std::string& fault) const {
    // The name is looked up before the lock is taken, so an unknown fault is answered at once with
    // the list of those that exist.
    const simbench::ReaderFault* planned = simbench::find_reader_fault(fault);
    if (planned == nullptr) {
        throw ApiError(400, "no reader fault \"" + fault +
                                "\"; reader faults are: " + simbench::reader_fault_names());
    }
    const simbench::BenchDir::Lock lock(dir_, lock_wait_ms());
    check_lock(lock);
    if (const std::optional<std::string> refused = dir_.reader_faults_refused()) {
        // Replacing it would lose what its owner planned: they mend it, or clear the faults.
        throw ApiError(409, "the planned faults are refused (" + *refused +
                                "): clear the reader faults first");
    }
    // Read and saved under the same lock, so that faults planned by two processes at once are both
    // kept.
    simbench::ReaderFaultPlan plan = dir_.reader_faults();
    // With 63 faults planned one more is taken; with 64 the request is refused and the plan stays
    // as it is.
    if (plan.size() >= kMaxPlannedFaults) {
        throw ApiError(409, std::to_string(kMaxPlannedFaults) +
                                " reader faults are planned already: clear them first");
    }
    // Added at the end, behind the faults planned earlier.
    plan.push_back(planned);
    if (!dir_.save_reader_faults(plan)) {
        throw ApiError(500, "the bench directory could not be changed");
    }
}

// Does not ask reader_faults_refused, unlike plan_fault: saving an empty plan is the way out that
// the 409 there points to.
void ReaderSide::clear_faults() const {
    const simbench::BenchDir::Lock lock(dir_, lock_wait_ms());
    check_lock(lock);
    if (!dir_.save_reader_faults({})) {
        throw ApiError(500, "the bench directory could not be changed");
    }
}

}  // namespace fee_bench::console
