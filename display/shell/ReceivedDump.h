// What a line recorder received, value by value, for comparing the display with the data
// file sample by sample: when the environment names a folder in QZ_RECEIVED_DIR, every
// value a window takes for list entry k is appended to "<folder>/received-<title>-<k>.f32"
// (32-bit floats as they came from the link). Without the variable nothing is written.
#pragma once

#include <cstdio>
#include <map>
#include <string>

class CReceivedDump {
public:
  CReceivedDump();
  ~CReceivedDump();
  CReceivedDump(const CReceivedDump&) = delete;
  CReceivedDump& operator=(const CReceivedDump&) = delete;

  bool IsOn() const { return !m_strDir.empty(); }
  // The files start again (the window's counts start again).
  void Restart();
  void Write(const std::string& title, int listIndex, const float* values, int count);

private:
  std::string m_strDir;
  std::map<int, std::FILE*> m_files;
};
