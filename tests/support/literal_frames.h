// Every command's request (to address 01) and a reply to it, written out byte by byte from the
// protocol with the check bytes worked out apart from the library, and each decoded as one line
// should read (the line's body: no time, no raw bytes).
#pragma once

namespace test_support {

// Pairs the raw bytes of a request and its reply with the text each should decode to, so that one
// row can check both directions of a command. The reply repeats the request's command byte and
// swaps the two addresses: to=01 from=FF becomes to=FF from=01. Bytes and text are tied only by
// hand, so a changed payload byte also means new X and S bytes and a new text, where X and S
// appear again.
struct LiteralExchange {
    // Also the first word of both decoded texts, so a rename has to be made in all three places.
    const char* name;
    // The length byte counts the payload alone, without X, S and the closing 83: the counters
    // request has length 00 and still ends in three more bytes.
    const char* request;
    // Shows only the payload bytes that carry a value. The leading 00 of a flag or value is left
    // out, and a payload of nothing but zeros, as in a delete-all request, adds no field between
    // from and X. Values, flags, counts and date parts are decimal, so 12 34 reads 4660, while
    // list entries and the time stay as hex digits. List positions are dropped: 01 11 22 33 44 02
    // 55 66 77 88 reads count=2 entries=11223344,55667788.
    const char* request_text;
    // Its length belongs to the reply and owes nothing to the request's: the counters request is
    // empty, yet its reply carries 0B, eleven bytes.
    const char* reply;
    // Replies with no fields of their own show the whole payload as bytes=, including a leading
    // 00, as in bytes=0001 for command 48. The others name their fields and pass over the
    // remaining bytes: the EE that opens the 34 reply does not appear, while data for 35 covers
    // all 22 bytes.
    const char* reply_text;
};

// Payloads are mostly chosen so that a wrong offset or byte order changes the text. In the reply
// to command 32, the payload opens with A0 A1 A2 A3: index=41378 is A1A2, high byte first, the
// record is the 14 bytes after A3, and the closing B0 is not shown. The counters reply works
// alike: after one 00, 01 02 gives 258, 00 00 01 00 gives 256 and 00 00 00 FF gives 255; S comes
// to 200 and is kept as 00.
inline constexpr LiteralExchange kLiteralExchanges[] = {
    {"Pelmora_GetRcdTotalNum", "96 34 55 22 01 FF 36 00 00 00 83",
     "Pelmora_GetRcdTotalNum 36 to=01 from=FF X=00 S=00 end=83 ok",
     "96 34 55 22 FF 01 36 0B 00 01 02 00 00 01 00 00 00 00 FF FD 00 83",
     "Pelmora_GetRcdTotalNum 36 to=FF from=01 first=258 second=256 third=255 X=FD S=00 end=83 ok"},
    {"Pelmora_GetRcdByIndex", "96 34 55 22 01 FF 32 03 00 12 34 26 6C 83",
     "Pelmora_GetRcdByIndex 32 to=01 from=FF value=4660 X=26 S=6C end=83 ok",
     "96 34 55 22 FF 01 32 13 A0 A1 A2 A3 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E B0 BF 5E 83",
     "Pelmora_GetRcdByIndex 32 to=FF from=01 index=41378 record=0102030405060708090A0B0C0D0E X=BF "
     "S=5E end=83 ok"},
    {"Pelmora_GetRecentRcd", "96 34 55 22 01 FF 33 00 00 00 83",
     "Pelmora_GetRecentRcd 33 to=01 from=FF X=00 S=00 end=83 ok",
     "96 34 55 22 FF 01 33 13 00 00 00 00 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 00 0F 38 83",
     "Pelmora_GetRecentRcd 33 to=FF from=01 index=0 record=2122232425262728292A2B2C2D2E X=0F "
     "S=38 end=83 ok"},
    {"Pelmora_DelRcdByIndex", "96 34 55 22 01 FF 4A 05 00 12 34 00 00 26 6C 83",
     "Pelmora_DelRcdByIndex 4A to=01 from=FF index=4660 X=26 S=6C end=83 ok",
     "96 34 55 22 FF 01 4A 01 01 01 02 83",
     "Pelmora_DelRcdByIndex 4A to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Pelmora_DelAllRcd", "96 34 55 22 01 FF 38 03 00 00 00 00 00 83",
     "Pelmora_DelAllRcd 38 to=01 from=FF X=00 S=00 end=83 ok",
     "96 34 55 22 FF 01 38 01 01 01 02 83",
     "Pelmora_DelAllRcd 38 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Pelmora_AddList", "96 34 55 22 01 FF 51 05 01 12 34 56 78 09 1E 83",
     "Pelmora_AddList 51 to=01 from=FF count=1 entries=12345678 X=09 S=1E end=83 ok",
     "96 34 55 22 FF 01 51 01 01 01 02 83",
     "Pelmora_AddList 51 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Pelmora_ClearUpList", "96 34 55 22 01 FF 54 03 00 00 00 00 00 83",
     "Pelmora_ClearUpList 54 to=01 from=FF X=00 S=00 end=83 ok",
     "96 34 55 22 FF 01 54 01 01 01 02 83",
     "Pelmora_ClearUpList 54 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Pelmora_SetTime", "96 34 55 22 01 FF 43 08 00 26 12 23 19 10 00 03 1D A4 83",
     "Pelmora_SetTime 43 to=01 from=FF time=26122319100003 X=1D S=A4 end=83 ok",
     "96 34 55 22 FF 01 43 01 01 01 02 83",
     "Pelmora_SetTime 43 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Pelmora_DelAllFlash", "96 34 55 22 01 FF 49 03 00 00 00 00 00 83",
     "Pelmora_DelAllFlash 49 to=01 from=FF X=00 S=00 end=83 ok",
     "96 34 55 22 FF 01 49 01 01 01 02 83",
     "Pelmora_DelAllFlash 49 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Pelmora_SysDeInit", "96 34 55 22 01 FF F2 03 00 00 00 00 00 83",
     "Pelmora_SysDeInit F2 to=01 from=FF X=00 S=00 end=83 ok",
     "96 34 55 22 FF 01 F2 01 01 01 02 83",
     "Pelmora_SysDeInit F2 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Cmd4B", "96 34 55 22 01 FF 4B 02 00 05 05 0A 83",
     "Cmd4B 4B to=01 from=FF value=5 X=05 S=0A end=83 ok", "96 34 55 22 FF 01 4B 01 01 01 02 83",
     "Cmd4B 4B to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Cmd34", "96 34 55 22 01 FF 34 00 00 00 83", "Cmd34 34 to=01 from=FF X=00 S=00 end=83 ok",
     "96 34 55 22 FF 01 34 08 EE 26 12 23 19 10 00 03 F3 68 83",
     "Cmd34 34 to=FF from=01 data=26122319100003 X=F3 S=68 end=83 ok"},
    {"Cmd48", "96 34 55 22 01 FF 48 02 00 01 01 02 83",
     "Cmd48 48 to=01 from=FF flag=1 X=01 S=02 end=83 ok", "96 34 55 22 FF 01 48 02 00 01 01 02 83",
     "Cmd48 48 to=FF from=01 bytes=0001 X=01 S=02 end=83 ok"},
    {"Cmd44", "96 34 55 22 01 FF 44 02 00 01 01 02 83",
     "Cmd44 44 to=01 from=FF flag=1 X=01 S=02 end=83 ok", "96 34 55 22 FF 01 44 01 01 01 02 83",
     "Cmd44 44 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"CmdSetRate", "96 34 55 22 01 FF 4C 02 00 0A 0A 14 83",
     "CmdSetRate 4C to=01 from=FF value=10 X=0A S=14 end=83 ok",
     "96 34 55 22 FF 01 4C 01 01 01 02 83",
     "CmdSetRate 4C to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"CmdDelList", "96 34 55 22 01 FF 52 0A 01 11 22 33 44 02 55 66 77 88 8B F2 83",
     "CmdDelList 52 to=01 from=FF count=2 entries=11223344,55667788 X=8B S=F2 end=83 ok",
     "96 34 55 22 FF 01 52 01 01 01 02 83",
     "CmdDelList 52 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"CmdF1", "96 34 55 22 01 FF F1 00 00 00 83", "CmdF1 F1 to=01 from=FF X=00 S=00 end=83 ok",
     "96 34 55 22 FF 01 F1 01 01 01 02 83", "CmdF1 F1 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Cmd35", "96 34 55 22 01 FF 35 00 00 00 83", "Cmd35 35 to=01 from=FF X=00 S=00 end=83 ok",
     "96 34 55 22 FF 01 35 16 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 01 "
     "68 83",
     "Cmd35 35 to=FF from=01 data=404142434445464748494A4B4C4D4E4F505152535455 X=01 S=68 end=83 "
     "ok"},
    {"CmdSetDate", "96 34 55 22 01 FF 46 04 00 63 0C 1F 70 FE 83",
     "CmdSetDate 46 to=01 from=FF year=99 month=12 day=31 X=70 S=FE end=83 ok",
     "96 34 55 22 FF 01 46 01 01 01 02 83",
     "CmdSetDate 46 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Cmd47", "96 34 55 22 01 FF 47 03 00 AB CD 66 DE 83",
     "Cmd47 47 to=01 from=FF value=43981 X=66 S=DE end=83 ok",
     "96 34 55 22 FF 01 47 01 01 01 02 83", "Cmd47 47 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Cmd53", "96 34 55 22 01 FF 53 02 00 01 01 02 83",
     "Cmd53 53 to=01 from=FF flag=1 X=01 S=02 end=83 ok", "96 34 55 22 FF 01 53 01 01 01 02 83",
     "Cmd53 53 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Cmd56", "96 34 55 22 01 FF 56 02 00 07 07 0E 83",
     "Cmd56 56 to=01 from=FF value=7 X=07 S=0E end=83 ok", "96 34 55 22 FF 01 56 01 01 01 02 83",
     "Cmd56 56 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"Cmd57", "96 34 55 22 01 FF 57 02 00 08 08 10 83",
     "Cmd57 57 to=01 from=FF value=8 X=08 S=10 end=83 ok", "96 34 55 22 FF 01 57 01 01 01 02 83",
     "Cmd57 57 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"CmdE8", "96 34 55 22 01 FF E8 02 00 02 02 04 83",
     "CmdE8 E8 to=01 from=FF mode=2 X=02 S=04 end=83 ok", "96 34 55 22 FF 01 E8 01 01 01 02 83",
     "CmdE8 E8 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
    {"CmdF7", "96 34 55 22 01 FF F7 01 00 00 00 83", "CmdF7 F7 to=01 from=FF X=00 S=00 end=83 ok",
     "96 34 55 22 FF 01 F7 01 01 01 02 83", "CmdF7 F7 to=FF from=01 bytes=01 X=01 S=02 end=83 ok"},
};

}  // namespace test_support
