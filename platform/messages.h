// Every text the libraries show a person, in one table: UTF-8 for reading and for POSIX
// standard error, GBK (code page 936) for MessageBoxA on Windows hosts.
#pragma once

#include <cstddef>
#include <span>

namespace platform {

enum class MessageId {
    OpenPortFailed,
    ListDownloadTooLong,
    ListDeleteTooLong,
    RateZero,
    YearOutOfRange,
    MonthOutOfRange,
    DayOutOfRange,
    ReaderConnectFailed,
    ReaderNotInitialised,
    ReaderDisconnectFailed,
};

struct MessageText {
    MessageId id;
    const char* utf8;
    const char* gbk;
};

// The caption of every message box.
const MessageText& caption();
const MessageText& message(MessageId id);
std::span<const MessageText> all_messages();

// Shows the message modally (Windows) or as one line on standard error (elsewhere).
void show_message(MessageId id);

// Test seam: while set, show_message hands the message here instead of showing it.
using MessageSink = void (*)(MessageId id);
void set_message_sink(MessageSink sink);

}  // namespace platform
