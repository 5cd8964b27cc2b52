/*
 * Feeds a formula with channel values by peeking at the snapshot and noting how far each channel
 * was read, so that EndUpdate can consume the values in one go after the last read. For a channel
 * not in the list, the list getters answer zero or an empty string.
 */
#include "KanalCalcSource.h"

#include <algorithm>
#include <cstring>

CKanalCalcSource::CKanalCalcSource(CChannelSnapshot& snapshot)
    : m_list(snapshot.GetList()), m_reader(snapshot) {}

int CKanalCalcSource::GetKanalCount() const { return m_list.GetSize(); }

int CKanalCalcSource::GetKanalPChan(int index) const {
  const CKanalInfo* k = m_list.Find(index);
  return k ? k->GetPChan() : 0;
}

std::string CKanalCalcSource::GetKanalMnr(int index) const {
  const CKanalInfo* k = m_list.Find(index);
  return k ? k->GetMnr() : std::string();
}

double CKanalCalcSource::GetChanClkrate(int index) const {
  const CKanalInfo* k = m_list.Find(index);
  return k ? k->GetClkRate() : 0.0;
}

int CKanalCalcSource::CheckChan(int index) {
  int count = 0;
  m_reader.PeekChan(index, &count);
  return count;
}

void CKanalCalcSource::ReadChan(int index, float* buffer, int count) {
  int waiting = 0;
  const float* values = m_reader.PeekChan(index, &waiting);
  const int n = std::min(count, waiting);
  if (values && n > 0) std::memcpy(buffer, values, sizeof(float) * static_cast<std::size_t>(n));
  // The largest count wins: reads of 100 and then 60 values consume 100, not 160.
  int& most = m_handedOut[index];
  most = std::max(most, n);
}

void CKanalCalcSource::EndUpdate() {
  for (const auto& [index, count] : m_handedOut) m_reader.Consume(index, count);
  m_handedOut.clear();
}
