/* Preloaded into a host example: puts a card in the simulated reader's field before main, so
 * that the example itself stays a plain host that knows nothing of the simulator. */
#include "sim/reader/simreader_control.h"

__attribute__((constructor)) static void put_card_in_field(void) {
    static const unsigned char uid[4] = {0x12, 0x34, 0x56, 0x78};
    simreader_insert_card(uid, 0);
}
