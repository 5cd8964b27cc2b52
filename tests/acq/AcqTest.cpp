/*
 * Reads recorded files and the link's buffers back as values a test can compare, and drives one
 * measurement through the card. SetUp routes the acquisition messages into the notices list.
 * Preparing, starting, waiting for the end notice and stopping follow in that order, and waiting
 * polls that list.
 */
#include "AcqTest.h"

#include <algorithm>

#include "DataFile.h"
#include "KXDLL.h"
#include "Resources.h"
#include "TestWorld.h"

namespace acqtest {

// On failure why is set, and channels may already hold those read before the failing one.
bool ReadKdt(const std::string& path, std::vector<ReadChannel>& channels, std::string& why) {
  CDataFile reader;
  if (!reader.Open(path, CDataFile::kReadFlags)) {
    why = reader.GetLastError();
    return false;
  }
  channels.clear();
  for (int ch = 0; ch < reader.GetChannelCount(); ++ch) {
    ReadChannel c;
    c.name = reader.GetChannelName(ch);
    c.frames = reader.GetFrameCount(ch);
    c.values.assign(static_cast<std::size_t>(c.frames), 0.0);
    reader.SeekSample(0, ch);
    // An empty channel counts as read without a call to the reader.
    const int n = c.frames > 0
                      ? reader.ReadSamplesDouble(c.values.data(), ch, static_cast<int>(c.frames))
                      : 0;
    if (n != c.frames) {
      why = "channel " + std::to_string(ch) + ": " + std::to_string(n) + " of " +
            std::to_string(c.frames) + " values: " + reader.GetLastError();
      return false;
    }
    channels.push_back(std::move(c));
  }
  return true;
}

std::string HeaderLine(const std::string& header, const std::string& key, int channel) {
  std::size_t from = 0, to = header.find("beginchannel:");
  // Each step moves the window one channel section on; a negative channel skips the loop and keeps
  // the text before the first section.
  for (int k = 0; k <= channel && to != std::string::npos; ++k) {
    from = to;
    to = header.find("beginchannel:", from + 1);
  }
  if (channel >= 0 && from == 0) return "(no channel)";
  const std::string part =
      header.substr(from, to == std::string::npos ? std::string::npos : to - from);
  // The leading newline ties the key to the start of a line, so "offset:" does not match inside
  // "channel_offset:".
  const std::size_t at = part.find("\n" + key);
  if (at == std::string::npos) return "(none)";
  const std::size_t end = part.find("\r\n", at + 1);
  return part.substr(at + 1 + key.size(), end - at - 1 - key.size());
}

std::vector<float> LinkValues(int channel) {
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  const int n = KX_CheckChan(KXCLIENT_DISPLAY, channel);
  std::vector<float> values(static_cast<std::size_t>(std::max(0, n)));
  if (n > 0) KX_ReadChan(KXCLIENT_DISPLAY, channel, values.data(), n);
  return values;
}

// With a 1 msec clock the default duration of 1.0 comes to 1000 frames.
void AcqTest::SetUp() {
  fw::SetUiLanguage(fw::Language::English);
  ASSERT_TRUE(plugin.Loaded());
  plugin.Reset();
  dir = qztest::MakeTempDir("acq");
  card.MessPath = dir + "/";
  card.SetClock("1", "msec", "", false, false);
  card.Messdauer = 1.0;
  ASSERT_TRUE(form.Create(nullptr, fw::Rect(0, 0, 40, 40), 0));
  for (std::uint32_t msg : {WM_ACQ_END, WM_ACQ_FILENO, WM_ACQ_FILE_DONE}) {
    form.MapMessage(msg, [this, msg](fw::WParam w, fw::LParam l) -> fw::LResult {
      notices.push_back({msg, w, card.TakeAcqText(l)});
      return 0;
    });
  }
  card.SetFormView(&form);
  qzacq::UseAcquisitionThread(card);
}

void AcqTest::TearDown() {
  // A thread that has ended by itself stays joinable until it is joined, so IsRunning alone is not
  // enough here.
  if (card.IsRunning() || card.m_AcqThread.joinable()) card.Stop();
  card.SetFormView(nullptr);
}

void AcqTest::SwitchOn(std::initializer_list<int> rows) {
  for (int r : rows) {
    CChanDef& d = card.m_Records[r];
    d.bEin = true;
    d.strVon = "-10";
    d.strBis = "10";
    // A name the test has set before is kept.
    if (d.strName.empty()) d.strName = "Row" + std::to_string(r);
  }
}

bool AcqTest::Prepare() {
  int count = 0;
  message.clear();
  return card.PrepareChannels(count, message, true);
}

bool AcqTest::StartOnly() {
  if (!Prepare()) return false;
  // Cleared before Start, so an end notice from an earlier run cannot satisfy WaitForEnd and none
  // of the new run is lost.
  notices.clear();
  return card.Start();
}

bool AcqTest::WaitForEnd(int timeoutMs) {
  return qztest::WaitUntil([&] { return EndNotice() != nullptr; }, timeoutMs);
}

bool AcqTest::Run(int timeoutMs) {
  // These checks do not return early, so Stop is reached even after a failed start or a timeout.
  EXPECT_TRUE(StartOnly()) << message;
  EXPECT_TRUE(WaitForEnd(timeoutMs)) << "no end of the measurement";
  return card.Stop();
}

std::vector<Notice> AcqTest::NoticesOf(std::uint32_t msg) const {
  std::vector<Notice> list;
  for (const Notice& n : notices)
    if (n.msg == msg) list.push_back(n);
  return list;
}

// The pointer goes into notices and is invalid once the list grows or is cleared.
const Notice* AcqTest::EndNotice() const {
  for (const Notice& n : notices)
    if (n.msg == WM_ACQ_END) return &n;
  return nullptr;
}

bool AcqTest::WaitForLinkValues(int e, int n, int timeoutMs) {
  // Counted as an outside client, which never reads: the display's values stay unread.
  return qztest::WaitUntil(
      [&] {
        KX_FreezeBuffers(KXCLIENT_OUTSIDE1);
        return KX_CheckChan(KXCLIENT_OUTSIDE1, e) >= n;
      },
      timeoutMs);
}

}  // namespace acqtest
