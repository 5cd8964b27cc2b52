// Windows of the recorder's user interface that the card classes and the document open
// without knowing their classes: the modeless "Errors and Warnings" list (354), the
// modeless module list (189) and the two-point calibration dialog (231). The user
// interface (recorder/ui) sets the factories once at start; without them nothing is
// shown and a calibration counts as cancelled.
//
// Use by a card class:
//   - fill m_ErrorList / m_WarningList in PrepareChannels ("n,n,message" each: the
//     channel a click selects, the number shown, the text); the document shows them;
//   - override GetModuleList, and call RefreshModuleWindow after the modules changed;
//     the document's command 32904 calls ShowModuleWindow;
//   - fill a CalibrationPoints and call RunCalibrationDialog; the dialog reads the
//     channel's present value through ReadPresentValue every 300 ms.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCard;

// One row of the module list.
struct CardModuleRow {
  std::string serialNumber;
  std::string name;
  std::string typeName;
};

// The error list: up to 100 errors, then up to 100 warnings. A click on a row posts
// WM_USER+21 (wParam 1, lParam the row's channel) to the main window.
class CErrorListWindow {
public:
  virtual ~CErrorListWindow() = default;
  virtual void FillList(const std::vector<std::string>& errors,
                        const std::vector<std::string>& warnings) = 0;
  virtual void ShowList() = 0;
  // As the close box: placement and column widths go to the profile, the window hides.
  virtual void CloseList() = 0;
};

// The module list of one card (the card's GetModuleList). A click on a row posts
// WM_USER+21 (wParam 0, lParam the module's index) to the main window.
class CModuleListWindow {
public:
  virtual ~CModuleListWindow() = default;
  virtual void FillModuleList() = 0;
  virtual void ShowList() = 0;
  virtual void CloseList() = 0;
};

// What the calibration dialog is given and gives back. The texts are the channel's
// scaling: the physical values and voltages of the unloaded (Von, VonUe) and the loaded
// (Bis, BisUe) point; a point taken in the dialog gets the present mean as its voltage.
struct CalibrationPoints {
  int channel = 0;
  std::string unit;
  int couplingMode = 0;  // 0 shows the mean; 1 and 2 (alternating couplings) the rms
  std::string von, bis, vonUe, bisUe;
  bool unloadedTaken = false;
  bool loadedTaken = false;
  double unloadedVolts = 0.0;
  double loadedVolts = 0.0;
};

struct CardWindowFactories {
  std::function<std::unique_ptr<CErrorListWindow>()> errorList;
  std::function<std::unique_ptr<CModuleListWindow>(CCard& card)> moduleList;
  // Runs the dialog modally; true on OK (the points then hold what was taken).
  std::function<bool(CCard& card, CalibrationPoints& points)> calibration;
};

void SetCardWindowFactories(CardWindowFactories factories);
const CardWindowFactories& GetCardWindowFactories();
