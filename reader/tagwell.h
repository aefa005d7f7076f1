/* Tagwell: the USB contactless reader for MIFARE Classic cards, through the reader maker's
 * library mwrf32.
 *
 * Every function opens the reader, does its work, closes the reader and returns 0 on success,
 * 1 on failure. The first argument, and the ones marked ignored, have no effect. A reader that
 * cannot be reached shows the message box "设备连接失败，请插拔重试!". Calls must not overlap.
 *
 * With the environment variable TAGWELL_TRACE naming a regular file (or "debug": the debugger
 * output on Windows, standard error elsewhere), each call appends its trace to it: call, each
 * vendor call and its status, result. Unset, nothing is traced. */
#ifndef TAGWELL_H
#define TAGWELL_H

#if defined(_WIN32)
#define TAGWELL_CALL __stdcall
#else
#define TAGWELL_CALL
#endif

#if defined(TAGWELL_BUILDING) && !defined(_WIN32)
#define TAGWELL_API __attribute__((visibility("default")))
#else
#define TAGWELL_API
#endif

/* Sizes in bytes of what the functions read and write: the card's serial, a sector key, a
 * block, and the space the reader's information needs. */
#define TAGWELL_SERIAL_SIZE 4
#define TAGWELL_KEY_SIZE 6
#define TAGWELL_BLOCK_SIZE 16
#define TAGWELL_INFO_SIZE 30

#ifdef __cplusplus
extern "C" {
#endif

/* Finds the card in the field and writes its 4-byte serial, least significant byte first;
 * serial is written only on success. */
TAGWELL_API int TAGWELL_CALL RFGetGuid(int ignored, unsigned char* serial);

/* Stores the 6-byte key in the reader for sector (low 8 bits), after a card search whose
 * result does not matter. */
TAGWELL_API int TAGWELL_CALL RFLoadKey(int ignored, int ignored2, int sector,
                                       const unsigned char* key);

/* Authenticates sector (low 8 bits) with the stored key and writes its trailer: the new 6-byte
 * key A, access bytes FF 07 80 69 and the transport key B. Sectors 64-255 return 1 unwritten. */
TAGWELL_API int TAGWELL_CALL RFChangePassA(int ignored, int sector, const unsigned char* key_a,
                                           int ignored4);

/* Authenticates sector block / 4 (low 8 bits of the signed quotient) and reads the 16 bytes of
 * block (low 8 bits) straight into data. */
TAGWELL_API int TAGWELL_CALL RFReadChar(int ignored, int block, unsigned char* data, int ignored4);

/* Authenticates the sector of block (low 8 bits) and writes the 16 bytes at data to it. */
TAGWELL_API int TAGWELL_CALL RFWriteChar(int ignored, int block, const unsigned char* data,
                                         int ignored4);

/* Reads the reader's information into info (at least 30 bytes). */
TAGWELL_API int TAGWELL_CALL RFGetInfor(int ignored, unsigned char* info);

#ifdef __cplusplus
}
#endif

#endif /* TAGWELL_H */
