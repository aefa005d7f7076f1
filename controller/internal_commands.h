// The controller commands the library carries but does not export. Same shape as the
// exports: port, controller address (low 8 bits), result 1 or 0; CmdE0 has no address and
// sends to address 0x00 without reading a reply.
#pragma once

namespace ventrix {

int Cmd4B(int port, int addr, int value);
int Cmd34(int port, int addr, unsigned char* out7);  // the row's reply slice
int Cmd48(int port, int addr, int flag);             // the whole value is compared with 1
int Cmd44(int port, int addr, int flag);
int CmdSetRate(int port, int addr, int rate);  // rate 0 refused with a message
int CmdDelList(int port, int addr, const unsigned char* entries, int count);  // at most 50
int CmdF1(int port, int addr);
int Cmd35(int port, int addr, unsigned char* out22);               // the row's reply slice
int CmdSetDate(int port, int addr, int year, int month, int day);  // 0-99, 1-12, 1-31
int Cmd47(int port, int addr, int value);                          // low 16 bits, high byte first
int Cmd53(int port, int addr, int flag);
int Cmd56(int port, int addr, int value);
int Cmd57(int port, int addr, int value);
int CmdE8(int port, int addr, int mode);  // modes other than 1-3 send 0
int CmdF7(int port, int addr);
int CmdE0(int port, int flag);

}  // namespace ventrix
