#include "BoardsFixture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "CardFactory.h"
#include "DataFile.h"
#include "KXDLL.h"
#include "PluginCards.h"

namespace boards {

std::unique_ptr<CCard> MakeCard(int cardType, const std::string& dir) {
  RegisterPluginCards();
  std::unique_ptr<CCard> card = CCardFactory::Create(cardType);
  // An unknown type comes back as a null pointer, which the tests check before use.
  if (!card) return card;
  card->MessPath = dir + "/";
  card->MessDatei = "run";
  // One second at the 1 ms clock set below gives the 1000 frames the tests count on.
  card->Messdauer = 1.0;
  card->SetClock("1", "msec", "", false, false);
  return card;
}

void SetRow(CCard& card, int row, const std::string& name, const std::string& von,
            const std::string& bis, const std::string& vonUe, const std::string& bisUe) {
  CChanDef& d = *card.GetChanDef(row);
  d.bEin = true;
  d.strName = name;
  if (!von.empty()) d.strVon = von;
  if (!bis.empty()) d.strBis = bis;
  if (!vonUe.empty()) d.strVonUe = vonUe;
  if (!bisUe.empty()) d.strBisUe = bisUe;
}

bool Measure(CCard& card, std::string& message, std::string* failure, int timeoutMs) {
  int count = 0;
  message.clear();
  if (!card.PrepareChannels(count, message, true)) return false;
  if (!card.Start()) {
    message = "the start failed";
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (card.IsRunning() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Taken before Stop, because afterwards a card that ran into the timeout would look like one
  // that had finished.
  const bool byItself = !card.IsRunning();
  const bool stopped = card.Stop();
  if (failure) *failure = card.GetAcqFailure();
  if (!byItself) message = "the measurement did not end by itself";
  return byItself && stopped;
}

std::vector<double> FileValues(const std::string& path, int channel) {
  CDataFile file;
  if (!file.Open(path, CDataFile::kReadFlags) || channel >= file.GetChannelCount()) return {};
  const std::int64_t n = file.GetFrameCount(channel);
  std::vector<double> v(static_cast<std::size_t>(n));
  file.SeekSample(0, channel);
  // A short read counts as a failure, so callers never compare a half-filled vector.
  if (file.ReadSamplesDouble(v.data(), channel, static_cast<int>(n)) != n) return {};
  return v;
}

std::vector<float> LinkValues(int channel) {
  // Frozen from the count to the read, so that n still fits the buffers when the values are
  // copied.
  KX_FreezeBuffers(KXCLIENT_OUTSIDE1);
  const int n = KX_CheckChan(KXCLIENT_OUTSIDE1, channel);
  std::vector<float> v(static_cast<std::size_t>(n > 0 ? n : 0));
  if (n > 0) KX_ReadChan(KXCLIENT_OUTSIDE1, channel, v.data(), n);
  KX_DefrostBuffers();
  return v;
}

std::string ChannelLine(const std::string& header, int row, const std::string& key) {
  const std::string pchan = "\r\npchan:" + std::to_string(row) + "\r\n";
  const std::size_t at = header.find(pchan);
  if (at == std::string::npos) return "<none>";
  // The row's line stands inside its block, so the start is searched backwards from it and the end
  // forwards.
  const std::size_t begin = header.rfind("beginchannel:", at);
  const std::size_t end = header.find("endchannel:", at);
  const std::string block = header.substr(begin, end - begin);
  const std::size_t k = block.find("\r\n" + key);
  if (k == std::string::npos) return "<none>";
  const std::size_t from = k + 2 + key.size();
  return block.substr(from, block.find("\r\n", from) - from);
}

StandInOptions::StandInOptions(const std::string& plugin, const std::string& options)
    : name_("QZSIM_" + plugin + "_OPTIONS") {
  setenv(name_.c_str(), options.c_str(), 1);
}

StandInOptions::~StandInOptions() { unsetenv(name_.c_str()); }

}  // namespace boards
