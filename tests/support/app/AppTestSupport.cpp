/*
 * Supplies the recorder tests with a card that logs its calls, the files that configure it,
 * control over the test plug-in, and checks of what a measurement produced. Calls land in m_Calls
 * of the card, which a test finds through Last(). A configuration is made by serializing such a
 * card, so its layout follows the card's own code. The plug-in helpers share one library handle,
 * and both checks report a reason through a string instead of failing the test themselves.
 */
#include "AppTestSupport.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "AcqThread.h"
#include "CardFactory.h"
#include "DataFile.h"
#include "CodePage.h"
#include "Library.h"
#include "Paths.h"
#include "Profile.h"
#include "TestPlugin.h"
#include "TestWorld.h"
#include "TextArchive.h"

namespace qztest {

// ---------------------------------------------------------------------------------------
// ChildProgram

bool ChildProgram::Start(const std::string& program, const std::vector<std::string>& args,
                         std::string* reason) {
  // A bare name is looked up in the program folder. One slash anywhere is enough for the text to
  // be used unchanged, so a relative path such as "bin/x" counts from the working directory.
  return StartPath(
      program.find('/') == std::string::npos ? fw::JoinPath(fw::ProgramFolder(), program) : program,
      args, reason);
}

// ---------------------------------------------------------------------------------------
// The card

namespace {
// Points at a card without owning it; the constructor and destructor keep it from dangling.
CAppTestCard* g_last = nullptr;
}

CAppTestCard::CAppTestCard() {
  for (int r = 0; r < 2; ++r) {
    m_Records[r].bEin = true;
    m_Records[r].strName = r == 0 ? "Drehzahl" : "Druck";
    m_Records[r].strUnit = r == 0 ? "U/min" : "bar";
  }
  // The real acquisition thread, as a card class starts it.
  m_StartThread = [](CCard* card) { StartAcquisitionThread(card); };
  g_last = this;
}

CAppTestCard::~CAppTestCard() {
  // Only the newest card clears the pointer. If A is made before B, destroying A leaves Last() at
  // B, while destroying B makes it null even though A still lives.
  if (g_last == this) g_last = nullptr;
}

CAppTestCard* CAppTestCard::Last() { return g_last; }

void CAppTestCard::WriteAnalogOut(int channel, double volts) {
  m_Calls.push_back({"analog", channel, volts});
}
void CAppTestCard::WriteDigitalOut(int channel, int value) {
  m_Calls.push_back({"digital", channel, double(value)});
}
int CAppTestCard::ReadDigitalIn(int channel) {
  m_Calls.push_back({"input", channel, 0});
  return 1000 + channel;
}
void CAppTestCard::SetOption(int value) { m_Calls.push_back({"option", -1, double(value)}); }

void RegisterAppTestCard() {
  // The guard makes repeated calls harmless and leaves a factory that already holds this type in
  // place.
  if (!CCardFactory::IsRegistered(CardType::Demo))
    CCardFactory::Register(CardType::Demo, [] { return std::make_unique<CAppTestCard>(); });
}

bool WriteTestConfiguration(const std::string& path, const std::string& folder,
                            const std::string& name, double seconds, int storageMode) {
  // This short-lived card becomes Last() and leaves it null on return, so a test must fetch its
  // measuring card after writing the configuration.
  CAppTestCard card;
  card.MessPath = folder + "/";
  card.MessDatei = name;
  card.Messdauer = seconds;
  card.StorageMode = storageMode;
  StringArchive ar;
  card.Serialize(ar);
  return WriteFile(path, ar.Text());
}

bool WriteRecorderProfile(int cardType, const std::vector<std::vector<std::string>>& values) {
  fw::Profile p("Tolvar");
  p.WriteInt("HardWare", "Card", cardType);
  // Each entry is section, key and value; an entry of another size is skipped silently.
  for (const auto& v : values)
    if (v.size() == 3) p.WriteString(v[0], v[1], v[2]);
  return p.Save();
}

namespace {

fw::Library& TestPlugin() {
  // Held for the test's life, so that the configuration outlives the card's unloads.
  static fw::Library lib;
  // A failed load is not remembered, so every later call tries again.
  if (!lib.IsLoaded()) lib.Load(CTestCard::kPluginName);
  return lib;
}

}  // namespace

bool ConfigureTestPlugin(bool paced, long long totalFrames, int oneValue, int oneValueStep) {
  fw::Library& lib = TestPlugin();
  auto reset = lib.Function<QZ_TESTPLUGIN_RESET>("qz_testplugin_reset");
  auto configure = lib.Function<QZ_TESTPLUGIN_CONFIGURE>("qz_testplugin_configure");
  if (!reset || !configure) return false;
  // The reset comes first, so that the configuration below is not applied on top of an earlier
  // test's state.
  reset();
  QzTestPluginConfig c{};
  c.framesPerCall = 1000;
  c.totalFrames = totalFrames;
  c.failAfterFrames = -1;
  c.failCode = -1;
  c.paced = paced ? 1 : 0;
  c.oneValue = oneValue;
  c.oneValueStep = oneValueStep;
  configure(&c);
  return true;
}

int TestPluginOneValueCalls() {
  auto get = TestPlugin().Function<QZ_TESTPLUGIN_GETSTATE>("qz_testplugin_getstate");
  if (!get) return -1;
  QzTestPluginState s{};
  get(&s);
  return s.oneValueCalls;
}

// ---------------------------------------------------------------------------------------
// Checks of a measurement

bool ReadCompleteDataFile(const std::string& path, DataFileSummary* out, std::string* why) {
  auto fail = [&](const std::string& text) {
    if (why) *why = path + ": " + text;
    return false;
  };
  CDataFile file;
  if (!file.Open(path, 0)) return fail("does not open: " + file.GetLastError());
  DataFileSummary s;
  s.channels = file.GetChannelCount();
  if (s.channels <= 0) return fail("no channels");
  s.frames = file.GetFrameCount(0);
  s.interval = file.GetSampleInterval(0);
  if (s.frames <= 0) return fail("no samples");
  std::vector<double> buffer(4096);
  // Each channel is read to its end in blocks of up to 4096. With 10000 samples the reads give
  // 4096, 4096 and 1808, and the next result of 0 or less ends the loop. A read error ends it the
  // same way, so only the total compared with the frame count tells the two apart.
  for (int c = 0; c < s.channels; ++c) {
    if (file.GetFrameCount(c) != s.frames)
      return fail("channel " + std::to_string(c) + " has " + std::to_string(file.GetFrameCount(c)) +
                  " samples, channel 0 " + std::to_string(s.frames));
    file.SeekSample(0, c);
    long long read = 0;
    for (int n;
         (n = file.ReadSamplesDouble(buffer.data(), c, static_cast<int>(buffer.size()))) > 0;)
      read += n;
    if (read != s.frames)
      return fail("channel " + std::to_string(c) + ": " + std::to_string(read) + " of " +
                  std::to_string(s.frames) + " samples readable (" + file.GetLastError() + ")");
  }
  // Written only on success; after a failure the caller's summary is unchanged.
  if (out) *out = s;
  return true;
}

bool MeasurementCodesInOrder(const std::vector<int>& codes, bool storing, std::string* why) {
  std::string seen;
  for (int c : codes) seen += std::to_string(c) + " ";
  auto fail = [&](const std::string& text) {
    if (why) *why = text + " in: " + seen;
    return false;
  };
  // The codes of one measurement, as they must follow one another.
  std::vector<int> wanted;
  // When storing, the sequence is 6, 7, 1, 23, 2; otherwise it starts at 7 and a 6 that turns up
  // is ignored.
  if (storing) wanted.push_back(6);
  for (int c : {7, 1, 23, 2}) wanted.push_back(c);
  std::size_t next = 0;
  bool published = false;
  for (int c : codes) {
    // Publication codes may repeat and come in any order, but only before the first wanted code
    // has matched.
    if (c >= 10 && c <= 13) {
      if (next > 0) return fail("code " + std::to_string(c) + " after the start");
      published = true;
      continue;
    }
    // A code that comes too early is passed over, not rejected at once. For 7, 23, 1, 2 the 23 is
    // skipped while 1 is awaited, then 2 does not match the awaited 23, and the result names 23 as
    // missing or out of order.
    if (next < wanted.size() && c == wanted[next]) ++next;
  }
  if (!published) return fail("no channel publication (10 to 13)");
  if (next < wanted.size())
    return fail("code " + std::to_string(wanted[next]) + " missing or out of order");
  return true;
}

}  // namespace qztest
