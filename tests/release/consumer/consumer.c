/* The controller's counters through Ventrix and a look for a card through Tagwell.
 *
 *   consumer PORT
 *
 * Prints "counters: A B C" and "card: ..." and exits 0 when the controller answered. */
#include <stdio.h>
#include <stdlib.h>

#include "tagwell.h"
#include "ventrix.h"

int main(int argc, char** argv) {
    unsigned int first = 0, second = 0, third = 0;
    unsigned char serial[TAGWELL_SERIAL_SIZE];
    int port;

    if (argc != 2) {
        fprintf(stderr, "usage: consumer PORT\n");
        return 2;
    }
    port = atoi(argv[1]);
    if (Pelmora_GetRcdTotalNum(port, 1, &first, &second, &third) != 1) {
        printf("counters: no answer\n");
        return 1;
    }
    printf("counters: %u %u %u\n", first, second, third);
    printf("card: %s\n", RFGetGuid(0, serial) == 0 ? "found" : "none");
    return 0;
}
