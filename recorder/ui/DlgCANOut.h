// CDlgCANOut (template 102, "CANout"): composes a CAN frame (identifier, data length, eight
// data bytes, in decimal or hexadecimal) and sends it through the CAN viewer, once or every
// few milliseconds, counting a value from a first to a last value through a bit field of
// the data (start bit and length). Its values live in section "DlgExportAscii".
#pragma once

#include <cstdint>
#include <string>

#include "Dialog.h"

class CWndCANViewer;

class CDlgCANOut : public fw::Dialog {
public:
  explicit CDlgCANOut(fw::Wnd* parent = nullptr);
  ~CDlgCANOut() override;

  // ---- the values of the controls
  std::string m_strId = "100";
  unsigned m_nDlc = 8;
  std::string m_strBytes[8];
  int m_nBase = 0;  // 0 decimal, 1 hexadecimal
  unsigned m_nStartBit = 0;
  unsigned m_nLength = 16;
  std::string m_strFrom = "0", m_strTo = "100", m_strDelta = "100";
  bool m_bCyclic = false;
  unsigned m_nMsec = 10;
  int m_nRepeat = 0;

  CWndCANViewer* m_pViewer = nullptr;
  std::uint8_t m_Data[8] = {};
  std::uint64_t m_nCurrent = 0;

  // A text of the dialog as a number in its base; false when it is none.
  bool ParseText(const std::string& text, std::uint64_t& value) const;
  // The data bytes as texts in the dialog's base.
  void SetBytes(const std::uint8_t data[8]);
  // The frame the viewer sends: false when the identifier is no number.
  bool GetFrame(std::uint32_t& id, int& dlc, std::uint8_t data[8]) const;
  // Puts value into the data word at the start bit, cut to the field's length.
  void InsertValue(std::uint64_t value);
  bool IsRunning() const { return m_bRunning; }

  void DoDataExchange(fw::DataExchange* dx) override;

protected:
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(std::uintptr_t id) override;

private:
  // The byte texts into the data word; false (with a message) when one is no number or
  // the field does not fit the frame.
  bool ParseBytes();
  bool CheckField();
  void Send();
  void OnTake();
  void OnStart();
  void OnStop();
  void OnBase(int base);

  bool m_bRunning = false;
  std::uint64_t m_nFirst = 0, m_nLast = 0, m_nDeltaValue = 0;
};
