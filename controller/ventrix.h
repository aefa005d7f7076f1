/* Ventrix: the controller unit over a serial line (9600 baud, 8N1).
 *
 * Every function opens serial port COM<port>, exchanges one frame with the controller at
 * address addr (low 8 bits), closes the port and returns 1 on success, 0 on failure. Outputs
 * are written only on success. A port that cannot be opened shows the message box
 * "打开串口失败!" before 0 is returned. Calls must not overlap.
 *
 * With the environment variable VENTRIX_TRACE naming a regular file (or "debug": the debugger
 * output on Windows, standard error elsewhere), each call appends its trace to it: call, port
 * opened, bytes, verdict, result. Unset, nothing is traced. */
#ifndef VENTRIX_H
#define VENTRIX_H

#if defined(_WIN32)
#define VENTRIX_CALL __stdcall
#else
#define VENTRIX_CALL
#endif

#if defined(VENTRIX_BUILDING) && !defined(_WIN32)
#define VENTRIX_API __attribute__((visibility("default")))
#else
#define VENTRIX_API
#endif

/* Sizes in bytes of what the functions read and write: a record, the clock's time, one list
 * entry; and the most entries one list download may carry. */
#define VENTRIX_RECORD_SIZE 14
#define VENTRIX_TIME_SIZE 7
#define VENTRIX_ENTRY_SIZE 4
#define VENTRIX_MAX_ENTRIES 50

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the controller's three counters: first (16-bit), second and third (32-bit). */
VENTRIX_API int VENTRIX_CALL Pelmora_GetRcdTotalNum(int port, int addr, unsigned int* first,
                                                    unsigned int* second, unsigned int* third);

/* Reads the record (VENTRIX_RECORD_SIZE bytes) at index (low 16 bits) into record. */
VENTRIX_API int VENTRIX_CALL Pelmora_GetRcdByIndex(int port, int addr, int index,
                                                   unsigned char* record);

/* Reads the most recent record (VENTRIX_RECORD_SIZE bytes) into record. */
VENTRIX_API int VENTRIX_CALL Pelmora_GetRecentRcd(int port, int addr, unsigned char* record);

/* Deletes the record at index (low 16 bits). */
VENTRIX_API int VENTRIX_CALL Pelmora_DelRcdByIndex(int port, int addr, int index);

/* Deletes every record. */
VENTRIX_API int VENTRIX_CALL Pelmora_DelAllRcd(int port, int addr);

/* Downloads count (low 8 bits, at most VENTRIX_MAX_ENTRIES) entries of VENTRIX_ENTRY_SIZE
 * bytes, numbered from 1. A longer list shows "名单过长，每次最多下载50个名单!" and returns 0
 * without touching the port. */
VENTRIX_API int VENTRIX_CALL Pelmora_AddList(int port, int addr, const unsigned char* entries,
                                             int count);

/* Clears the controller's list. */
VENTRIX_API int VENTRIX_CALL Pelmora_ClearUpList(int port, int addr);

/* Sets the controller's clock from VENTRIX_TIME_SIZE bytes, passed on unchanged. */
VENTRIX_API int VENTRIX_CALL Pelmora_SetTime(int port, int addr, const unsigned char* time);

/* Erases the controller's flash store. */
VENTRIX_API int VENTRIX_CALL Pelmora_DelAllFlash(int port, int addr);

/* De-initialises the controller (a command to the controller, not a library shutdown). */
VENTRIX_API int VENTRIX_CALL Pelmora_SysDeInit(int port, int addr);

#ifdef __cplusplus
}
#endif

#endif /* VENTRIX_H */
