// CDlgMicLevel: the microphone dialog (template 159). It lists the sound input devices,
// runs the chosen one without a file (level only) and draws its peak as a bar every
// 100 ms: green below 32001, red above. The track bar sets the microphone's capture level
// (the gain is 100 minus its position, in percent) when its thumb is let go. The opener
// gives and takes the track-bar position; the chosen device's name is kept in the profile
// (section "DlgMicLevel", value "Device").
//
// While a measurement records sound the input is left as it runs: the dialog shows its
// level and offers no other device, so that the sound file is not cut off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Dialog.h"

class CSoundInput;
namespace fw {
class Dc;
}

class CDlgMicLevel : public fw::Dialog {
public:
  static constexpr std::uintptr_t kTimer = 1;
  static constexpr unsigned kIntervalMs = 100;
  // A peak older than this shows no level (the device went away).
  static constexpr int kStaleMs = 2000;
  static constexpr int kRedFrom = 32001;

  explicit CDlgMicLevel(CSoundInput& input, fw::Wnd* parent = nullptr);
  ~CDlgMicLevel() override;

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnTimer(std::uintptr_t id) override;
  void OnPaint() override;
  void OnDestroy() override;

  // Black over the whole rectangle, then the lower part of height × peak / 32768 green
  // (below 32001) or red.
  static void DrawLevelBar(fw::Dc& dc, const fw::Rect& rect, int peak);
  // The peak the bar shows now: 0 without a fresh block.
  int ShownPeak();
  void OnDeviceChanged();
  void OnLevelReleased();

  std::vector<std::string> m_DeviceNames;
  int m_nDevice = -1;  // index in m_DeviceNames
  int m_nLevel = 0;    // track-bar position 0..100

private:
  void StartInput();
  fw::Rect BarRect() const;

  CSoundInput& m_Input;
  bool m_bKeepRunning = false;  // a recording runs: the dialog only watches
  std::uint32_t m_nLastBlocks = 0;
  std::uint32_t m_nLastBlockMs = 0;
};
