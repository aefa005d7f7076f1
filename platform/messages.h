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

// What show_message calls: one definition for each platform (show_message_win32.cpp,
// show_message_posix.cpp), chosen by the build. A test program that defines it itself
// (tests/support/recorded_messages.cpp) replaces it at link time.
void show_message_on_platform(const MessageText& text, const MessageText& title);

}  // namespace platform
