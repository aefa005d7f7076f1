// The reader maker's library, as this library calls it: eleven operations under our own names.
// On Windows they are imported from mwrf32.dll by ordinal only (the import library is made from
// mwrf32.def); natively they link against the simulated reader, libmwrf32.so.
//
// Every argument travels as one 32-bit value (pointers aside on 64-bit hosts); where a sector
// or block is passed only its low 8 bits mean anything, and the caller cuts it to them. Every
// call except the open returns a 16-bit signed status, 0 for success: declaring it 16-bit makes
// whatever the vendor leaves in the rest of the register irrelevant.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define VENDOR_CALL __stdcall
#else
#define VENDOR_CALL
#endif

using VendorStatus = std::int16_t;

extern "C" {

// Ordinal 3: opens the reader; the library always passes port 1 and 9600. Returns the reader
// handle, negative when no reader was reached.
std::int32_t VENDOR_CALL vendor_open_reader(std::int32_t port, std::int32_t baud);

// Ordinal 4: closes the connection of handle.
VendorStatus VENDOR_CALL vendor_close_reader(std::int32_t handle);

// Ordinal 28: the reader's information into info (the library's own probe passes 30 bytes).
VendorStatus VENDOR_CALL vendor_query_info(std::int32_t handle, std::uint8_t* info);

// Ordinal 29: prepares a card search; the library passes 5 and never tests the status.
VendorStatus VENDOR_CALL vendor_prepare_search(std::int32_t handle, std::int32_t mode);

// Ordinal 6: requests a card in the field (mode 1); card_type gets at most 4 bytes.
VendorStatus VENDOR_CALL vendor_request_card(std::int32_t handle, std::int32_t mode,
                                             std::uint32_t* card_type);

// Ordinal 8: resolves a single card (mode 0) and delivers its serial number.
VendorStatus VENDOR_CALL vendor_resolve_serial(std::int32_t handle, std::int32_t mode,
                                               std::uint32_t* serial);

// Ordinal 7: selects the card with serial; card_size gets at most 4 bytes.
VendorStatus VENDOR_CALL vendor_select_card(std::int32_t handle, std::uint32_t serial,
                                            std::uint32_t* card_size);

// Ordinal 9: stores the 6-byte key in the reader for sector, in key set key_set (always 0).
VendorStatus VENDOR_CALL vendor_store_key(std::int32_t handle, std::int32_t key_set,
                                          std::uint32_t sector, const std::uint8_t* key);

// Ordinal 11: authenticates sector with the key stored for it in key set key_set (always 0).
VendorStatus VENDOR_CALL vendor_authenticate(std::int32_t handle, std::int32_t key_set,
                                             std::uint32_t sector);

// Ordinal 17: reads the 16 bytes of block, in the sector last authenticated, into data.
VendorStatus VENDOR_CALL vendor_read_block(std::int32_t handle, std::uint32_t block,
                                           std::uint8_t* data);

// Ordinal 19: writes 16 bytes to block, in the sector last authenticated.
VendorStatus VENDOR_CALL vendor_write_block(std::int32_t handle, std::uint32_t block,
                                            const std::uint8_t* data);

}  // extern "C"
