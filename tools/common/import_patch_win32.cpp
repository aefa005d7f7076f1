/*
 * Finds the table slot through which a loaded module calls one imported function and overwrites it
 * with another address. patch_import goes from the image headers to the DLL's descriptor, matches
 * the function by name and hands its slot to swap_entry. Other modules have tables of their own,
 * and addresses got from GetProcAddress bypass this one, so neither is affected.
 */
#include "tools/common/import_patch_win32.h"

#include <cstring>

namespace cli {
namespace {

template <typename T>
T* at_rva(HMODULE module, DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

const IMAGE_IMPORT_DESCRIPTOR* find_descriptor(HMODULE module, const char* dll) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = at_rva<const IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // Offset 0 means no import table; following it would read the DOS header as descriptors.
    if (dir.VirtualAddress == 0) {
        return nullptr;
    }
    for (const auto* d = at_rva<const IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress);
         d->Name != 0; ++d) {
        if (_stricmp(at_rva<const char>(module, d->Name), dll) == 0) {
            return d;
        }
    }
    return nullptr;
}

void* swap_entry(ULONG_PTR* entry, void* replacement) {
    DWORD old = 0;
    VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &old);
    void* previous = reinterpret_cast<void*>(*entry);
    *entry = reinterpret_cast<ULONG_PTR>(replacement);
    // Restores the former protection; old is passed again because VirtualProtect fails without a
    // place for the previous value.
    VirtualProtect(entry, sizeof *entry, old, &old);
    return previous;
}

}  // namespace

void* patch_import(HMODULE module, const char* dll, const char* function, void* replacement) {
    const IMAGE_IMPORT_DESCRIPTOR* d = find_descriptor(module, dll);
    if (d == nullptr || d->OriginalFirstThunk == 0) {
        return nullptr;
    }
    // Parallel arrays: the loader overwrites FirstThunk with addresses, so names survive only in
    // OriginalFirstThunk, and both pointers must advance together.
    auto* names = at_rva<IMAGE_THUNK_DATA>(module, d->OriginalFirstThunk);
    auto* slots = at_rva<IMAGE_THUNK_DATA>(module, d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        // An import by ordinal holds a number, not the offset of a name to compare.
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
            continue;
        }
        const auto* by_name =
            at_rva<const IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
        if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0) {
            return swap_entry(reinterpret_cast<ULONG_PTR*>(&slots->u1.Function), replacement);
        }
    }
    return nullptr;
}

}  // namespace cli
