// A host application's day in miniature, in C# through P/Invoke: read the controller's counters
// and its newest record, find the card on the reader, read a block of it, and put the card on
// the controller's list.
//
//   FeeHost.exe [PORT]        (PORT defaults to 3; exit status 0 when every call succeeded)
//
// On Windows, put the DLLs beside the program and build it for x86 (PlatformTarget x86) to load
// the windows-x86 DLLs; a 64-bit host takes the windows-x64 ones. The stdcall convention
// declared below matters only on 32-bit Windows. The tests build it with mcs and run it under
// Mono on Linux, where a DllMap in FeeHost.exe.config sends the names Ventrix.dll and
// Tagwell.dll to libventrix.so and libtagwell.so.
using System;
using System.Runtime.InteropServices;

static class Ventrix
{
    public const int Ok = 1;  // the controller library: 1 is success
    public const int RecordSize = 14;  // VENTRIX_RECORD_SIZE in ventrix.h

    [DllImport("Ventrix.dll", CallingConvention = CallingConvention.StdCall)]
    public static extern int Pelmora_GetRcdTotalNum(int port, int addr, out uint first,
                                                    out uint second, out uint third);

    [DllImport("Ventrix.dll", CallingConvention = CallingConvention.StdCall)]
    public static extern int Pelmora_GetRecentRcd(int port, int addr, [Out] byte[] record);

    [DllImport("Ventrix.dll", CallingConvention = CallingConvention.StdCall)]
    public static extern int Pelmora_AddList(int port, int addr, byte[] entries, int count);
}

static class Tagwell
{
    public const int Ok = 0;  // the card reader library: 0 is success
    // Buffer sizes, as tagwell.h names them (TAGWELL_SERIAL_SIZE, _KEY_SIZE, _BLOCK_SIZE).
    public const int SerialSize = 4;
    public const int KeySize = 6;
    public const int BlockSize = 16;

    [DllImport("Tagwell.dll", CallingConvention = CallingConvention.StdCall)]
    public static extern int RFGetGuid(int ignored, [Out] byte[] serial);

    [DllImport("Tagwell.dll", CallingConvention = CallingConvention.StdCall)]
    public static extern int RFLoadKey(int ignored, int ignored2, int sector, byte[] key);

    [DllImport("Tagwell.dll", CallingConvention = CallingConvention.StdCall)]
    public static extern int RFReadChar(int ignored, int block, [Out] byte[] data, int ignored4);
}

static class FeeHost
{
    static int Main(string[] args)
    {
        int port = args.Length > 0 ? int.Parse(args[0]) : 3;
        const int addr = 1;

        if (Ventrix.Pelmora_GetRcdTotalNum(port, addr, out uint first, out uint second,
                                           out uint third) != Ventrix.Ok)
        {
            Console.WriteLine("counters: the controller did not answer");
            return 1;
        }
        Console.WriteLine($"counters: {first} {second} {third}");

        var record = new byte[Ventrix.RecordSize];  // the library writes exactly this many
        if (Ventrix.Pelmora_GetRecentRcd(port, addr, record) != Ventrix.Ok)
        {
            Console.WriteLine("newest record: failed");
            return 1;
        }
        Console.WriteLine("newest record: " + BitConverter.ToString(record));

        var serial = new byte[Tagwell.SerialSize];
        if (Tagwell.RFGetGuid(0, serial) != Tagwell.Ok)
        {
            Console.WriteLine("card: none on the reader");
            return 1;
        }
        Console.WriteLine("card: " + BitConverter.ToString(serial));

        var block = new byte[Tagwell.BlockSize];
        var transportKey = new byte[] { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
        if (Tagwell.RFLoadKey(0, 0, 1, transportKey) != Tagwell.Ok ||
            Tagwell.RFReadChar(0, 4, block, 0) != Tagwell.Ok)
        {
            Console.WriteLine("block 4: could not be read");
            return 1;
        }
        Console.WriteLine("block 4: " + BitConverter.ToString(block));

        // The serial is already in the byte order a list entry takes.
        if (Ventrix.Pelmora_AddList(port, addr, serial, 1) != Ventrix.Ok)
        {
            Console.WriteLine("list: the card could not be added");
            return 1;
        }
        Console.WriteLine("list: card added");
        return 0;
    }
}
