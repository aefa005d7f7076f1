// The scenarios against the static library core, linked with the simulated reader; messages
// come through the message service's test sink.
#include "reader/reader_connection.h"
#include "tests/support/message_capture.h"
#include "tests/support/reader_binding.h"

namespace reader_test {
namespace {

class StaticBinding : public Binding {
  public:
    StaticBinding() {
        tagwell = {&RFGetGuid, &RFLoadKey, &RFChangePassA, &RFReadChar, &RFWriteChar, &RFGetInfor};
        sim = {&simreader_reset,           &simreader_insert_card, &simreader_remove_card,
               &simreader_set_plugged,     &simreader_fail_next,   &simreader_fail_call,
               &simreader_set_open_handle, &simreader_connection,  &simreader_stored_key,
               &simreader_card_block,      &simreader_log_size,    &simreader_log_entry,
               &simreader_clear_log};
        tagwell::reader_handle() = 0;
    }

    std::vector<platform::MessageId> take_messages() override { return shown_.take(); }
    bool freshly_loaded() const override { return true; }

  private:
    test_support::MessageCapture shown_;
};

}  // namespace

std::unique_ptr<Binding> make_binding() {
    return std::make_unique<StaticBinding>();
}

}  // namespace reader_test
