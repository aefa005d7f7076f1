// The ten exported operations: argument checks, one table command, the outputs filled.
#include "controller/ventrix.h"

#include "controller/command_runner.h"
#include "controller/controller_trace.h"
#include "controller/counters.h"
#include "platform/messages.h"

namespace {

using ventrix::CommandArgs;
using ventrix::CommandId;
using ventrix::ExportTrace;

// Each export is traced under its row's name.
constexpr const char* name_of(CommandId id) {
    return ventrix::command_row(id).name;
}

// The exports' result: 1 when the exchange succeeded, 0 however it failed.
int run(CommandId id, int port, int addr, const CommandArgs& args, std::uint8_t* out) {
    // The verdict's reason stops here: a caller sees the same 0 for a port that did not open, a
    // time-out and a rejected reply.
    return ventrix::run_command(id, port, addr, args, out).ok() ? 1 : 0;
}

CommandArgs with_value(int value) {
    CommandArgs args;
    // The conversion wraps a negative number modulo 2^32, so -1 becomes 0xFFFFFFFF; nothing is
    // range-checked here.
    args.value = static_cast<std::uint32_t>(value);
    return args;
}

CommandArgs with_bytes(const unsigned char* bytes, int value = 0) {
    CommandArgs args = with_value(value);
    // Only the pointer is stored, so the caller's buffer must stay valid until the command has
    // run.
    args.bytes = bytes;
    return args;
}

}  // namespace

extern "C" {

int VENTRIX_CALL Pelmora_GetRcdTotalNum(int port, int addr, unsigned int* first,
                                        unsigned int* second, unsigned int* third) {
    const ExportTrace trace(name_of(CommandId::GetRcdTotalNum), port, addr);
    std::uint8_t reply[ventrix::kCountersSlice.length];
    if (run(CommandId::GetRcdTotalNum, port, addr, {}, reply) != 1) {
        return trace.result(0);
    }
    const ventrix::Counters counters = ventrix::decode_counters(reply);
    *first = counters.first;
    *second = counters.second;
    *third = counters.third;
    return trace.result(1);
}

int VENTRIX_CALL Pelmora_GetRcdByIndex(int port, int addr, int index, unsigned char* record) {
    const ExportTrace trace(name_of(CommandId::GetRcdByIndex), port, addr, "index", index);
    return trace.result(run(CommandId::GetRcdByIndex, port, addr, with_value(index), record));
}

int VENTRIX_CALL Pelmora_GetRecentRcd(int port, int addr, unsigned char* record) {
    const ExportTrace trace(name_of(CommandId::GetRecentRcd), port, addr);
    return trace.result(run(CommandId::GetRecentRcd, port, addr, {}, record));
}

int VENTRIX_CALL Pelmora_DelRcdByIndex(int port, int addr, int index) {
    const ExportTrace trace(name_of(CommandId::DelRcdByIndex), port, addr, "index", index);
    return trace.result(run(CommandId::DelRcdByIndex, port, addr, with_value(index), nullptr));
}

int VENTRIX_CALL Pelmora_DelAllRcd(int port, int addr) {
    const ExportTrace trace(name_of(CommandId::DelAllRcd), port, addr);
    return trace.result(run(CommandId::DelAllRcd, port, addr, {}, nullptr));
}

int VENTRIX_CALL Pelmora_AddList(int port, int addr, const unsigned char* entries, int count) {
    const ExportTrace trace(name_of(CommandId::AddList), port, addr, "count", count);
    if ((count & 0xFF) > ventrix::kMaxListEntries) {
        platform::show_message(platform::MessageId::ListDownloadTooLong);
        return trace.result(0);
    }
    return trace.result(run(CommandId::AddList, port, addr, with_bytes(entries, count), nullptr));
}

int VENTRIX_CALL Pelmora_ClearUpList(int port, int addr) {
    const ExportTrace trace(name_of(CommandId::ClearUpList), port, addr);
    return trace.result(run(CommandId::ClearUpList, port, addr, {}, nullptr));
}

int VENTRIX_CALL Pelmora_SetTime(int port, int addr, const unsigned char* time) {
    const ExportTrace trace(name_of(CommandId::SetTime), port, addr, "time", time,
                            ventrix::kTimeSize);
    return trace.result(run(CommandId::SetTime, port, addr, with_bytes(time), nullptr));
}

int VENTRIX_CALL Pelmora_DelAllFlash(int port, int addr) {
    const ExportTrace trace(name_of(CommandId::DelAllFlash), port, addr);
    return trace.result(run(CommandId::DelAllFlash, port, addr, {}, nullptr));
}

int VENTRIX_CALL Pelmora_SysDeInit(int port, int addr) {
    const ExportTrace trace(name_of(CommandId::SysDeInit), port, addr);
    return trace.result(run(CommandId::SysDeInit, port, addr, {}, nullptr));
}

}  // extern "C"
