// A second process on the controller's port, for the exclusive-access tests.
//   port_client hold PORT              holds the port open (through the library) until its
//                                      standard input closes; prints "held" once it has it
//   port_client hammer PORT N INDEX    record reads of INDEX until N succeeded (at most 50 N
//                                      tries, so that a process started late still gets its
//                                      turns); prints "ok A refused B wrong C tries T"
// The device directory comes from VENTRIX_DEVICE_DIR, as for any host.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controller/com_port.h"
#include "controller/ventrix.h"
#include "platform/messages.h"
#include "sim/controller/controller_model.h"
#include "tests/support/message_capture.h"

namespace {

int hold(int port) {
    if (!ventrix::ComOpen(port).ok()) {
        std::printf("refused\n");
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    ventrix::ComClose();
    return 0;
}

int hammer(int port, int count, int index) {
    test_support::MessageCapture shown;
    const sim::Record expected = sim::ControllerModel::make_record(static_cast<std::size_t>(index));
    int ok = 0;
    int wrong = 0;
    int tries = 0;
    for (; ok < count && tries < 50 * count; ++tries) {
        unsigned char record[sim::kRecordSize] = {};
        if (Pelmora_GetRcdByIndex(port, 1, index, record) == 1) {
            ++ok;
            wrong += std::memcmp(record, expected.data(), sizeof record) != 0 ? 1 : 0;
        } else {
            usleep(100);  // a refusal takes microseconds: let the holder finish its exchange
        }
    }
    const auto refused = std::count(shown.messages().begin(), shown.messages().end(),
                                    platform::MessageId::OpenPortFailed);
    std::printf("ok %d refused %d wrong %d tries %d\n", ok, static_cast<int>(refused), wrong,
                tries);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        return hold(std::atoi(argv[2]));
    }
    if (argc == 5 && std::strcmp(argv[1], "hammer") == 0) {
        return hammer(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    std::fprintf(stderr, "usage: port_client hold PORT | hammer PORT N INDEX\n");
    return 2;
}
