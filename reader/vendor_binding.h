// The reader maker's library, as this library calls it: eleven operations under our own names,
// their ordinals in reader/vendor_calls.txt. On Windows they are imported from mwrf32.dll by
// ordinal only (the import library is made from mwrf32.def); natively they link against the
// simulated reader, libmwrf32.so, which defines them against these same declarations.
//
// Every argument travels as one 32-bit value (pointers aside on 64-bit hosts); where a sector
// or block is passed only its low 8 bits mean anything, and the caller cuts it to them. Every
// call except the open returns a 16-bit signed status, 0 for success: declaring it 16-bit makes
// whatever the vendor leaves in the rest of the register irrelevant. The simulated reader
// answers in the full register on purpose, so that tests can show the upper bits are ignored.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define VENDOR_CALL __stdcall
#else
#define VENDOR_CALL
#endif

#if defined(SIMREADER_BUILDING) && !defined(_WIN32)
#define VENDOR_API __attribute__((visibility("default")))
#else
#define VENDOR_API
#endif

#if defined(SIMREADER_BUILDING)
using VendorStatus = std::int32_t;
#else
using VendorStatus = std::int16_t;
#endif

extern "C" {

// Opens the reader; the library always passes port 1 and 9600. Returns the reader
// handle, negative when no reader was reached.
VENDOR_API std::int32_t VENDOR_CALL vendor_open_reader(std::int32_t port, std::int32_t baud);

// Closes the connection of handle.
VENDOR_API VendorStatus VENDOR_CALL vendor_close_reader(std::int32_t handle);

// The reader's information into info (the library's own probe passes 30 bytes).
VENDOR_API VendorStatus VENDOR_CALL vendor_query_info(std::int32_t handle, std::uint8_t* info);

// Prepares a card search; the library passes 5 and never tests the status.
VENDOR_API VendorStatus VENDOR_CALL vendor_prepare_search(std::int32_t handle, std::int32_t mode);

// Requests a card in the field (mode 1); card_type gets at most 4 bytes.
VENDOR_API VendorStatus VENDOR_CALL vendor_request_card(std::int32_t handle, std::int32_t mode,
                                                        std::uint32_t* card_type);

// Resolves a single card (mode 0) and delivers its serial number.
VENDOR_API VendorStatus VENDOR_CALL vendor_resolve_serial(std::int32_t handle, std::int32_t mode,
                                                          std::uint32_t* serial);

// Selects the card with serial; card_size gets at most 4 bytes.
VENDOR_API VendorStatus VENDOR_CALL vendor_select_card(std::int32_t handle, std::uint32_t serial,
                                                       std::uint32_t* card_size);

// Stores the 6-byte key in the reader for sector, in key set key_set (always 0).
VENDOR_API VendorStatus VENDOR_CALL vendor_store_key(std::int32_t handle, std::int32_t key_set,
                                                     std::uint32_t sector, const std::uint8_t* key);

// Authenticates sector with the key stored for it in key set key_set (always 0).
VENDOR_API VendorStatus VENDOR_CALL vendor_authenticate(std::int32_t handle, std::int32_t key_set,
                                                        std::uint32_t sector);

// Reads the 16 bytes of block, in the sector last authenticated, into data.
VENDOR_API VendorStatus VENDOR_CALL vendor_read_block(std::int32_t handle, std::uint32_t block,
                                                      std::uint8_t* data);

// Writes 16 bytes to block, in the sector last authenticated.
VENDOR_API VendorStatus VENDOR_CALL vendor_write_block(std::int32_t handle, std::uint32_t block,
                                                       const std::uint8_t* data);

}  // extern "C"
