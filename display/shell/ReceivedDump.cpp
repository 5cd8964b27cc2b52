/*
 * Opens one file per list index at the first write and keeps it open, so later values append to
 * it. Restart closes the files and empties the map, after which the next write for an index starts
 * its file from zero length.
 */
#include "ReceivedDump.h"

#include <cstdlib>

#include "Log.h"
#include "Paths.h"

CReceivedDump::CReceivedDump() {
  if (const char* dir = std::getenv("QZ_RECEIVED_DIR")) m_strDir = dir;
}

CReceivedDump::~CReceivedDump() { Restart(); }

void CReceivedDump::Restart() {
  for (auto& [k, f] : m_files)
    if (f) std::fclose(f);
  m_files.clear();
}

void CReceivedDump::Write(const std::string& title, int listIndex, const float* values, int count) {
  if (!IsOn() || count <= 0) return;
  auto it = m_files.find(listIndex);
  if (it == m_files.end()) {
    // Only letters and digits of the title go into the file name.
    std::string name;
    for (unsigned char c : title)
      name += (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? char(c) : '_';
    const std::string path =
        fw::JoinPath(m_strDir, "received-" + name + "-" + std::to_string(listIndex) + ".f32");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fw::LogLine("display: %s cannot be written", path.c_str());
    // A failed open is stored as null too, so it is logged once and the index stays silent until
    // Restart.
    it = m_files.emplace(listIndex, f).first;
  }
  if (it->second) std::fwrite(values, sizeof(float), static_cast<std::size_t>(count), it->second);
}
