// The kernel-driver settings of the cards that have one (DSP card, TBX27 card): the
// driver file's path, the interrupt number and the I/O base address in the machine
// settings, edited through the card's board dialog.
#pragma once

#include <string>

class CDlgBoardIrq;

struct KernelDriverKeys {
  const char* driverKey;     // holds "MiniDriver"
  const char* interruptKey;  // holds "Vector"
  const char* ioKey;         // holds "RawBase"
  const char* driverFile;    // "QZDSP.SYS": its path in the program folder is the driver's
};

// Points "MiniDriver" at the driver file in the program folder, runs dlg with the stored
// interrupt and address ("%x"; values that cannot be read count as 0) and on OK stores
// what it gives back (the address read as hexadecimal). True when the driver path, the
// interrupt or the address changed, which takes a restart of the computer. ok tells
// whether the dialog ended with OK.
bool SetupKernelDriver(const KernelDriverKeys& keys, CDlgBoardIrq& dlg, bool* ok = nullptr);
