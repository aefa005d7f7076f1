#!/usr/bin/env python3
"""A host application's day in miniature, through ctypes: read the controller's counters and
its newest record, find the card on the reader, read a block of it, and put the card on the
controller's list.

On Windows the libraries use the stdcall convention: load them with ctypes.WinDLL. On Linux
they are ordinary shared objects: ctypes.CDLL.

    fee_host.py --port 3 [--addr 1] [--lib-dir DIR] [--simulated-card UID]

--simulated-card puts a card with that 8-hex-digit serial in the field of the simulated
reader (which stands in for the reader maker's library) before the calls: a host's test can
drive the simulator from inside its own process like this.
"""
import argparse
import ctypes
import os
import sys

VENTRIX_OK = 1  # the controller library: 1 is success
VENTRIX_RECORD_SIZE = 14  # as in ventrix.h
TAGWELL_OK = 0  # the card reader library: 0 is success
# Buffer sizes, as tagwell.h names them.
TAGWELL_SERIAL_SIZE = 4
TAGWELL_KEY_SIZE = 6
TAGWELL_BLOCK_SIZE = 16

u8p = ctypes.POINTER(ctypes.c_ubyte)
u32p = ctypes.POINTER(ctypes.c_uint)
i32 = ctypes.c_int

# name: (argument types) -- every export returns a 32-bit int.
VENTRIX = {
    "Pelmora_GetRcdTotalNum": (i32, i32, u32p, u32p, u32p),
    "Pelmora_GetRcdByIndex": (i32, i32, i32, u8p),
    "Pelmora_GetRecentRcd": (i32, i32, u8p),
    "Pelmora_DelRcdByIndex": (i32, i32, i32),
    "Pelmora_DelAllRcd": (i32, i32),
    "Pelmora_AddList": (i32, i32, u8p, i32),
    "Pelmora_ClearUpList": (i32, i32),
    "Pelmora_SetTime": (i32, i32, u8p),
    "Pelmora_DelAllFlash": (i32, i32),
    "Pelmora_SysDeInit": (i32, i32),
}
TAGWELL = {
    "RFGetGuid": (i32, u8p),
    "RFLoadKey": (i32, i32, i32, u8p),
    "RFChangePassA": (i32, i32, u8p, i32),
    "RFReadChar": (i32, i32, u8p, i32),
    "RFWriteChar": (i32, i32, u8p, i32),
    "RFGetInfor": (i32, u8p),
}


def load(lib_dir, windows_name, posix_name, signatures):
    if sys.platform == "win32":
        lib = ctypes.WinDLL(os.path.join(lib_dir, windows_name))
    else:
        lib = ctypes.CDLL(os.path.join(lib_dir, posix_name))
    for name, argtypes in signatures.items():
        function = getattr(lib, name)
        function.argtypes = argtypes
        function.restype = i32
    return lib


def buffer(size, content=b""):
    return (ctypes.c_ubyte * size).from_buffer_copy(content.ljust(size, b"\0"))


def put_card_in_simulated_field(lib_dir, uid):
    name = "sim\\mwrf32.dll" if sys.platform == "win32" else "sim/libmwrf32.so"
    # Loaded before Tagwell, so that Tagwell's own reference resolves to this same copy.
    sim = ctypes.CDLL(os.path.join(lib_dir, name))
    sim.simreader_insert_card.argtypes = (u8p, i32)
    sim.simreader_insert_card(buffer(TAGWELL_SERIAL_SIZE, uid), 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--addr", type=int, default=1)
    parser.add_argument("--lib-dir", default=os.getcwd())
    parser.add_argument("--simulated-card", type=bytes.fromhex)
    args = parser.parse_args()

    if args.simulated_card is not None:
        put_card_in_simulated_field(args.lib_dir, args.simulated_card)
    ventrix = load(args.lib_dir, "Ventrix.dll", "libventrix.so", VENTRIX)
    tagwell = load(args.lib_dir, "Tagwell.dll", "libtagwell.so", TAGWELL)

    first, second, third = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    if ventrix.Pelmora_GetRcdTotalNum(args.port, args.addr, first, second, third) != VENTRIX_OK:
        print("counters: the controller did not answer")
        return 1
    print(f"counters: {first.value} {second.value} {third.value}")

    record = buffer(VENTRIX_RECORD_SIZE)
    if ventrix.Pelmora_GetRecentRcd(args.port, args.addr, record) != VENTRIX_OK:
        print("newest record: failed")
        return 1
    print(f"newest record: {bytes(record).hex().upper()}")

    serial = buffer(TAGWELL_SERIAL_SIZE)
    if tagwell.RFGetGuid(0, serial) != TAGWELL_OK:
        print("card: none on the reader")
        return 1
    print(f"card: {bytes(serial).hex().upper()}")

    block = buffer(TAGWELL_BLOCK_SIZE)
    transport_key = buffer(TAGWELL_KEY_SIZE, b"\xff" * TAGWELL_KEY_SIZE)
    if (tagwell.RFLoadKey(0, 0, 1, transport_key) != TAGWELL_OK
            or tagwell.RFReadChar(0, 4, block, 0) != TAGWELL_OK):
        print("block 4: could not be read")
        return 1
    print(f"block 4: {bytes(block).hex().upper()}")

    # The serial arrives in the byte order a list entry takes: hand it on unchanged.
    if ventrix.Pelmora_AddList(args.port, args.addr, serial, 1) != VENTRIX_OK:
        print("list: the card could not be added")
        return 1
    print("list: card added")
    return 0


if __name__ == "__main__":
    sys.exit(main())
