/* A host application's day in miniature, in plain C: read the controller's counters and its
 * newest record, find the card on the reader, read a block of it, and put the card on the
 * controller's list. Links against the libraries (Ventrix.lib / Tagwell.lib on Windows,
 * libventrix.so / libtagwell.so on Linux) and includes the headers shipped beside them.
 *
 *   fee_host PORT [ADDRESS]
 *
 * Exit status 0 when every call succeeded. */
#include <stdio.h>
#include <stdlib.h>

#include "tagwell.h"
#include "ventrix.h"

/* Remember the two senses: Ventrix returns 1 for success, Tagwell 0. */
#define VENTRIX_OK 1
#define TAGWELL_OK 0

static void print_hex(const char* label, const unsigned char* bytes, int count) {
    int i;
    printf("%s", label);
    for (i = 0; i < count; ++i) {
        printf("%02X", bytes[i]);
    }
    printf("\n");
}

static int controller_part(int port, int addr) {
    unsigned int first = 0, second = 0, third = 0;
    unsigned char record[VENTRIX_RECORD_SIZE];

    if (Pelmora_GetRcdTotalNum(port, addr, &first, &second, &third) != VENTRIX_OK) {
        printf("counters: the controller did not answer\n");
        return 0;
    }
    printf("counters: %u %u %u\n", first, second, third);

    if (Pelmora_GetRecentRcd(port, addr, record) != VENTRIX_OK) {
        printf("newest record: failed\n");
        return 0;
    }
    print_hex("newest record: ", record, (int)sizeof record);
    return 1;
}

static int reader_part(unsigned char serial[TAGWELL_SERIAL_SIZE]) {
    static const unsigned char transport_key[TAGWELL_KEY_SIZE] = {0xFF, 0xFF, 0xFF,
                                                                  0xFF, 0xFF, 0xFF};
    unsigned char block[TAGWELL_BLOCK_SIZE];

    if (RFGetGuid(0, serial) != TAGWELL_OK) {
        printf("card: none on the reader\n");
        return 0;
    }
    print_hex("card: ", serial, TAGWELL_SERIAL_SIZE);

    /* Store the sector's key in the reader, then read block 4 (sector 1) with it. */
    if (RFLoadKey(0, 0, 1, transport_key) != TAGWELL_OK || RFReadChar(0, 4, block, 0) != TAGWELL_OK) {
        printf("block 4: could not be read\n");
        return 0;
    }
    print_hex("block 4: ", block, (int)sizeof block);
    return 1;
}

int main(int argc, char** argv) {
    int port, addr;
    unsigned char serial[TAGWELL_SERIAL_SIZE];

    if (argc < 2) {
        fprintf(stderr, "usage: %s PORT [ADDRESS]\n", argv[0]);
        return 2;
    }
    port = atoi(argv[1]);
    addr = argc > 2 ? atoi(argv[2]) : 1;

    if (!controller_part(port, addr) || !reader_part(serial)) {
        return 1;
    }
    /* The serial arrives in the byte order a list entry takes: hand it on unchanged. */
    if (Pelmora_AddList(port, addr, serial, 1) != VENTRIX_OK) {
        printf("list: the card could not be added\n");
        return 1;
    }
    printf("list: card added\n");
    return 0;
}
