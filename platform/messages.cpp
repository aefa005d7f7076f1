#include "platform/messages.h"

#include <array>

namespace platform {
namespace {

// The caption shares the table's shape; its id is never looked up.
constexpr MessageText kCaption{MessageId::OpenPortFailed, "错误信息",
                               "\xb4\xed\xce\xf3\xd0\xc5\xcf\xa2"};

// Ordered as MessageId. The GBK column is the UTF-8 column converted; a test checks it.
constexpr std::array kMessages{
    MessageText{MessageId::OpenPortFailed, "打开串口失败!",
                "\xb4\xf2\xbf\xaa\xb4\xae\xbf\xda\xca\xa7\xb0\xdc\x21"},
    MessageText{MessageId::ListDownloadTooLong, "名单过长，每次最多下载50个名单!",
                "\xc3\xfb\xb5\xa5\xb9\xfd\xb3\xa4\xa3\xac\xc3\xbf\xb4\xce\xd7\xee\xb6\xe0\xcf\xc2"
                "\xd4\xd8\x35\x30\xb8\xf6\xc3\xfb\xb5\xa5\x21"},
    MessageText{MessageId::ListDeleteTooLong, "名单过长，每次最多删除50个名单!",
                "\xc3\xfb\xb5\xa5\xb9\xfd\xb3\xa4\xa3\xac\xc3\xbf\xb4\xce\xd7\xee\xb6\xe0\xc9\xbe"
                "\xb3\xfd\x35\x30\xb8\xf6\xc3\xfb\xb5\xa5\x21"},
    MessageText{MessageId::RateZero, "费率不能为0!",
                "\xb7\xd1\xc2\xca\xb2\xbb\xc4\xdc\xce\xaa\x30\x21"},
    MessageText{MessageId::YearOutOfRange, "年份超出范围!",
                "\xc4\xea\xb7\xdd\xb3\xac\xb3\xf6\xb7\xb6\xce\xa7\x21"},
    MessageText{MessageId::MonthOutOfRange, "月份超出范围!",
                "\xd4\xc2\xb7\xdd\xb3\xac\xb3\xf6\xb7\xb6\xce\xa7\x21"},
    MessageText{MessageId::DayOutOfRange, "日期超出范围!",
                "\xc8\xd5\xc6\xda\xb3\xac\xb3\xf6\xb7\xb6\xce\xa7\x21"},
    MessageText{MessageId::ReaderConnectFailed, "设备连接失败，请插拔重试!",
                "\xc9\xe8\xb1\xb8\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc\xa3\xac\xc7\xeb\xb2\xe5\xb0\xce"
                "\xd6\xd8\xca\xd4\x21"},
    MessageText{MessageId::ReaderNotInitialised, "设备未初始化!",
                "\xc9\xe8\xb1\xb8\xce\xb4\xb3\xf5\xca\xbc\xbb\xaf\x21"},
    MessageText{MessageId::ReaderDisconnectFailed, "设备断开失败，请插拔USB并重启软件!",
                "\xc9\xe8\xb1\xb8\xb6\xcf\xbf\xaa\xca\xa7\xb0\xdc\xa3\xac\xc7\xeb\xb2\xe5\xb0\xce"
                "\x55\x53\x42\xb2\xa2\xd6\xd8\xc6\xf4\xc8\xed\xbc\xfe\x21"},
};

// Row i is MessageId i, and the last id has its row: message() indexes without a check.
constexpr bool rows_follow_ids() {
    for (std::size_t i = 0; i < kMessages.size(); ++i) {
        if (static_cast<std::size_t>(kMessages[i].id) != i) {
            return false;
        }
    }
    return kMessages.size() == static_cast<std::size_t>(MessageId::ReaderDisconnectFailed) + 1;
}
static_assert(rows_follow_ids());

}  // namespace

const MessageText& caption() {
    return kCaption;
}

const MessageText& message(MessageId id) {
    return kMessages[static_cast<std::size_t>(id)];
}

std::span<const MessageText> all_messages() {
    // The caption is not among them. The span views static storage, so it stays valid after the
    // call returns.
    return kMessages;
}

void show_message(MessageId id) {
    show_message_on_platform(message(id), kCaption);
}

}  // namespace platform
