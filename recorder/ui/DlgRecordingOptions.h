// The small dialogs of single recording options. The opener copies the values in and, on
// IDOK, takes them back; only CDlgExportAscii keeps its values in the profile itself
// (section "DlgExportAscii": read by the constructor, written by the destructor however
// the dialog ended).
#pragma once

#include <string>

#include "ColorButton.h"
#include "Dialog.h"

// Template 208: seconds without samples before the watchdog stops the measurement.
class CDlgDataLossTimeout : public fw::Dialog {
public:
  explicit CDlgDataLossTimeout(fw::Wnd* parent = nullptr);
  unsigned m_nTimeout = 1;  // 1..30
  void DoDataExchange(fw::DataExchange* dx) override;
};

// Template 177: when the data file goes to the analysis program, with which document.
class CDlgZarveskAutostart : public fw::Dialog {
public:
  explicit CDlgZarveskAutostart(fw::Wnd* parent = nullptr);
  int m_nStartCondition = -1;  // 0 none, 1 after the measurement, 2 after every file
  std::string m_strDocument;
  int m_bPlayVideo = 0;
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnChooseDocument();

private:
  CColorButton m_btnOk, m_btnCancel, m_btnDocument;
};

// Template 193: the recorder's autostart with the configuration it opens.
class CDlgTolvarAutostart : public fw::Dialog {
public:
  explicit CDlgTolvarAutostart(fw::Wnd* parent = nullptr);
  int m_nMode = 0;  // 0 none, 1 with storing, 2 without storing
  std::string m_strDocument;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnChooseDocument();
};

// Template 215: the options of the conversion of data files to text.
class CDlgExportAscii : public fw::Dialog {
public:
  static constexpr const char* kSection = "DlgExportAscii";
  static constexpr unsigned kMaxFraction = 17;  // digits a double carries
  static constexpr unsigned kMaxWidth = 64;

  explicit CDlgExportAscii(fw::Wnd* parent = nullptr);
  ~CDlgExportAscii() override;

  int m_bXSpalte = 0;                       // the time column
  int m_bNamen = 0;                         // a header line with the channel names
  int m_bEinheit = 0;                       // the unit after each name
  std::string m_strSpaltentrenner = "Tab";  // "Tab" or ","
  unsigned m_nNachKomma = 3;                // digits after the decimal point
  unsigned m_nBreite = 12;                  // field width
  int m_nDezPkt = 0;                        // 0 point, 1 comma
  int m_nExp = 0;                           // 0 exponential, 1 fixed

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnOK() override;

private:
  struct Values {
    int xSpalte, namen, einheit;
    std::string spaltentrenner;
    unsigned nachKomma, breite;
    int dezPkt, exp;
  };
  Values Current() const;
  void Write(const Values& v) const;
  // What the constructor read: written back unless OK took new values (a refused OK
  // leaves the rejected number in its member).
  Values m_Read{};
  bool m_bTaken = false;
};

// Template 190: the measuring-point number of a mark of the navigator.
class CDlgMnrPosition : public fw::Dialog {
public:
  explicit CDlgMnrPosition(fw::Wnd* parent = nullptr);
  std::string m_strNumber;
  void DoDataExchange(fw::DataExchange* dx) override;
};
