/* The simulated reader: a stand-in for the reader maker's mwrf32 library with a simulated
 * MIFARE Classic card, for tests and demos. Its eleven reader calls are exported by ordinal
 * only, as the real library's are used; the control calls below are plain C, exported by name,
 * and let a test set up the card and the reader, inject faults and read back the call log.
 * Single-threaded, like the library it serves. */
#ifndef SIMREADER_CONTROL_H
#define SIMREADER_CONTROL_H

#if defined(SIMREADER_BUILDING) && !defined(_WIN32)
#define SIMREADER_API __attribute__((visibility("default")))
#else
#define SIMREADER_API
#endif

/* Handles: connections get SIMREADER_FIRST_HANDLE, then counting up, after a reset. */
#define SIMREADER_FIRST_HANDLE 0x101
#define SIMREADER_UNPLUGGED_HANDLE (-1) /* what the open call returns with the reader unplugged */
#define SIMREADER_BUSY_HANDLE (-2)      /* what it returns while a connection is still open */

/* Statuses of the reader calls (0 is success). */
#define SIMREADER_OK 0
#define SIMREADER_NO_CARD 1       /* no card answered the request, resolve or select */
#define SIMREADER_AUTH_FAILED 2   /* wrong or missing key, no such sector, blocked sector */
#define SIMREADER_ACCESS_DENIED 3 /* outside the authenticated sector, or not permitted */
#define SIMREADER_NOT_CONNECTED 4 /* the handle names no open connection (stale or unknown) */
#define SIMREADER_BAD_ARGUMENT 5  /* null pointer or unknown key set */
#define SIMREADER_BENCH_FAILED \
    6 /* SIMREADER_DIR set, but its files could not be locked or written */

/* Key sets of the store and authentication calls: 0 authenticates with key A, 4 with key B. */
#define SIMREADER_KEY_SET_A 0
#define SIMREADER_KEY_SET_B 4

#define SIMREADER_MAX_ARGS 4
#define SIMREADER_MAX_DATA 32

/* One reader call as it arrived. */
typedef struct simreader_call {
    int ordinal;
    int arg_count;                /* integer arguments in args */
    int args[SIMREADER_MAX_ARGS]; /* the integer arguments in order, each as its 32 bits */
    const void* pointer;          /* the pointer argument, NULL for calls that take none */
    int status;                   /* what the call returned (the open call: the handle) */
    int data_size;                /* bytes in data */
    /* Bytes passed in (the key stored, the block written) or delivered (the block read, the
     * information, the serial, the card type and size outputs). */
    unsigned char data[SIMREADER_MAX_DATA];
} simreader_call;

#ifdef __cplusplus
extern "C" {
#endif

/* Reader plugged, no connection, empty key store, no card, no faults, empty log. */
SIMREADER_API void simreader_reset(void);

/* Puts a new card in the field, in its delivery state: uid4 in block 0, transport trailers.
 * is4k selects the 4K layout (32 sectors of 4 blocks, then 8 of 16) over the 1K one. */
SIMREADER_API void simreader_insert_card(const unsigned char* uid4, int is4k);

/* Takes the card out of the field (its contents are kept) / puts that card back. */
SIMREADER_API void simreader_remove_card(void);
SIMREADER_API void simreader_return_card(void);

/* Unplugging ends the open connection and makes the open call fail; the key store stays. */
SIMREADER_API void simreader_set_plugged(int plugged);

/* The next call of ordinal (after skip calls of it that run normally) does nothing but return
 * status, logged as usual; any value, 0 and values beyond 16 bits included, is returned whole.
 * For the open call (3) it is the handle, with no connection opened. */
SIMREADER_API void simreader_fail_next(int ordinal, int status);
SIMREADER_API void simreader_fail_call(int ordinal, int skip, int status);

/* The next open that reaches the reader opens its connection under handle, whatever its
 * value (0 and negative values included). */
SIMREADER_API void simreader_set_open_handle(int handle);

/* 1 while a connection is open, its handle in *handle (which may be NULL). */
SIMREADER_API int simreader_connection(int* handle);

/* The key the reader holds for sector in key_set, into key6: 1 if one is stored, else 0. */
SIMREADER_API int simreader_stored_key(int key_set, int sector, unsigned char* key6);

/* The card's raw block (trailer keys included) into out16: 1 when there is a card with that
 * block, else 0. */
SIMREADER_API int simreader_card_block(int block, unsigned char* out16);

/* The call log, oldest first: the latest SIMREADER_LOG_CAPACITY calls. simreader_log_entry
 * returns 1 and fills *out for a valid index. */
#define SIMREADER_LOG_CAPACITY 4096
SIMREADER_API int simreader_log_size(void);
SIMREADER_API int simreader_log_entry(int index, simreader_call* out);
SIMREADER_API void simreader_clear_log(void);

#ifdef __cplusplus
}
#endif

#endif /* SIMREADER_CONTROL_H */
