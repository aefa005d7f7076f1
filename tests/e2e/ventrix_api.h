// The ten exports of the shipped native Ventrix library, resolved by name after dlopen.
#pragma once

#include "controller/ventrix.h"
#include "tests/support/shared_library.h"

namespace e2e {

// Binds the native library's exports to typed function pointers, so tests call the loaded binary
// itself. The constructor looks up each symbol once, and the pointers stay usable only while the
// library is loaded. Tests get the shared instance from ventrix(), which loads on first use.
struct VentrixApi {
    // decltype only borrows the header's signature and creates no link-time reference. Nothing
    // ties the quoted name to that type, so change both together.
    explicit VentrixApi(const test_support::SharedLibrary& lib)
        : total(lib.get<decltype(Pelmora_GetRcdTotalNum)>("Pelmora_GetRcdTotalNum")),
          by_index(lib.get<decltype(Pelmora_GetRcdByIndex)>("Pelmora_GetRcdByIndex")),
          recent(lib.get<decltype(Pelmora_GetRecentRcd)>("Pelmora_GetRecentRcd")),
          delete_index(lib.get<decltype(Pelmora_DelRcdByIndex)>("Pelmora_DelRcdByIndex")),
          delete_all(lib.get<decltype(Pelmora_DelAllRcd)>("Pelmora_DelAllRcd")),
          add_list(lib.get<decltype(Pelmora_AddList)>("Pelmora_AddList")),
          clear_list(lib.get<decltype(Pelmora_ClearUpList)>("Pelmora_ClearUpList")),
          set_time(lib.get<decltype(Pelmora_SetTime)>("Pelmora_SetTime")),
          erase_flash(lib.get<decltype(Pelmora_DelAllFlash)>("Pelmora_DelAllFlash")),
          deinit(lib.get<decltype(Pelmora_SysDeInit)>("Pelmora_SysDeInit")) {}

    decltype(Pelmora_GetRcdTotalNum)* total;
    decltype(Pelmora_GetRcdByIndex)* by_index;
    decltype(Pelmora_GetRecentRcd)* recent;
    decltype(Pelmora_DelRcdByIndex)* delete_index;
    decltype(Pelmora_DelAllRcd)* delete_all;
    decltype(Pelmora_AddList)* add_list;
    decltype(Pelmora_ClearUpList)* clear_list;
    decltype(Pelmora_SetTime)* set_time;
    decltype(Pelmora_DelAllFlash)* erase_flash;
    decltype(Pelmora_SysDeInit)* deinit;
};

// The library under test, loaded once per test program.
inline const VentrixApi& ventrix() {
    // Must precede api, which is built from it; statics die in reverse order, so the library
    // outlives the pointers.
    static const test_support::SharedLibrary lib(VENTRIX_LIBRARY);
    static const VentrixApi api(lib);
    return api;
}

}  // namespace e2e
