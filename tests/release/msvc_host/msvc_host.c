/* A host as a Visual C++ project builds one: the shipped headers and import libraries, linked
 * by an MSVC-compatible linker with its default settings (on x86, /SAFESEH). It needs no C
 * runtime, so that it links with nothing beyond this folder and the release archive: its
 * entry point talks to KERNEL32 directly.
 *
 *   msvc_host PORT
 *
 * Reads the controller's counters, finds the card on the reader and puts it on the
 * controller's list. Prints "counters: A B C", "card: XXXXXXXX" and "list: card added", and
 * exits 0 when every call succeeded. */
#include "tagwell.h"
#include "ventrix.h"

#define STD_OUTPUT_HANDLE ((unsigned long)-11)

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) const char* __stdcall GetCommandLineA(void);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* A line of output is built here, then written whole. */
struct line {
    char text[96];
    unsigned long length;
};

static void put_text(struct line* out, const char* text) {
    while (*text != '\0' && out->length < sizeof out->text) {
        out->text[out->length++] = *text++;
    }
}

static void put_unsigned(struct line* out, unsigned int value) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0 && out->length < sizeof out->text) {
        out->text[out->length++] = digits[--count];
    }
}

static void put_hex(struct line* out, const unsigned char* bytes, int count) {
    static const char kDigits[] = "0123456789ABCDEF";
    int i;
    for (i = 0; i < count && out->length + 2 <= sizeof out->text; ++i) {
        out->text[out->length++] = kDigits[bytes[i] >> 4];
        out->text[out->length++] = kDigits[bytes[i] & 15];
    }
}

static void finish(struct line* out) {
    unsigned long written = 0;
    put_text(out, "\r\n");
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out->text, out->length, &written, 0);
    out->length = 0;
}

/* The last word of the command line, read as a decimal number (0 when there is none). */
static int port_argument(const char* command_line) {
    const char* word = command_line;
    const char* at;
    int value = 0;
    for (at = command_line; *at != '\0'; ++at) {
        if (*at == ' ') {
            word = at + 1;
        }
    }
    for (at = word; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 + (*at - '0');
    }
    return value;
}

static unsigned int run(int port) {
    struct line out = {{0}, 0};
    unsigned int first = 0, second = 0, third = 0;
    unsigned char serial[TAGWELL_SERIAL_SIZE];

    if (Pelmora_GetRcdTotalNum(port, 1, &first, &second, &third) != 1) {
        put_text(&out, "counters: the controller did not answer");
        finish(&out);
        return 1;
    }
    put_text(&out, "counters: ");
    put_unsigned(&out, first);
    put_text(&out, " ");
    put_unsigned(&out, second);
    put_text(&out, " ");
    put_unsigned(&out, third);
    finish(&out);
    if (RFGetGuid(0, serial) != 0) {
        put_text(&out, "card: none on the reader");
        finish(&out);
        return 1;
    }
    put_text(&out, "card: ");
    put_hex(&out, serial, TAGWELL_SERIAL_SIZE);
    finish(&out);
    put_text(&out, Pelmora_AddList(port, 1, serial, 1) == 1 ? "list: card added"
                                                            : "list: the card could not be added");
    finish(&out);
    return 0;
}

void __stdcall mainCRTStartup(void) {
    ExitProcess(run(port_argument(GetCommandLineA())));
}
