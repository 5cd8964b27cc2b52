/*
 * Brings the stored driver path, interrupt and I/O base up to date around one run of the board
 * dialog. The path is written before the dialog opens, so it stays written, and can alone make the
 * result true, even when the user cancels.
 */
#include "KernelDriver.h"

#include <cstdlib>

#include "DlgBoard.h"
#include "MachineRegistry.h"
#include "Paths.h"
#include "TextUtil.h"
#include "UiDefs.h"

bool SetupKernelDriver(const KernelDriverKeys& keys, CDlgBoardIrq& dlg, bool* ok) {
  std::string driver;
  if (!RegGetMachineString(keys.driverKey, "MiniDriver", driver)) driver.clear();
  const std::string path = fw::JoinPath(fw::ProgramFolder(), keys.driverFile);
  RegSetMachineString(keys.driverKey, "MiniDriver", path);
  bool changed = driver != path;
  int vector = 0, base = 0;
  if (!RegGetMachineDword(keys.interruptKey, "Vector", vector)) vector = 0;
  if (!RegGetMachineDword(keys.ioKey, "RawBase", base)) base = 0;
  dlg.m_nInterrupt = vector;
  dlg.m_strAddress = FormatC("%x", static_cast<unsigned>(base));
  const bool confirmed = dlg.DoModal() == fw::IDOK;
  if (confirmed) {
    // The text is read back in the base it was shown in: a stored 768 appears as "300" and returns
    // as 768.
    const int address =
        static_cast<int>(std::strtoul(dlg.m_strAddress.c_str(), nullptr, 16) & 0xFFFFFFFFu);
    RegSetMachineDword(keys.interruptKey, "Vector", dlg.m_nInterrupt);
    RegSetMachineDword(keys.ioKey, "RawBase", address);
    changed = changed || dlg.m_nInterrupt != vector || address != base;
  }
  if (ok) *ok = confirmed;
  return changed;
}
