#include "AppTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

extern char** environ;

namespace qztest {

// ---------------------------------------------------------------------------------------
// ChildProgram

ChildProgram::~ChildProgram() { Kill(); }

bool ChildProgram::Start(const std::string& program, const std::vector<std::string>& args,
                         std::string* reason) {
  Kill();
  ::signal(SIGPIPE, SIG_IGN);
  const std::string path = program.find('/') == std::string::npos ? fw::JoinPath(fw::ProgramFolder(), program) : program;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    if (reason) *reason = std::strerror(errno);
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  const int e = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (e != 0) {
    if (reason) *reason = path + ": " + std::strerror(e);
    ::close(in[1]);
    ::close(out[0]);
    return false;
  }
  ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
  m_pid = pid;
  m_inFd = in[1];
  m_outFd = out[0];
  m_status = -2;
  m_pending.clear();
  m_lines.clear();
  return true;
}

bool ChildProgram::Send(const std::string& line) {
  if (m_inFd < 0) return false;
  const std::string l = line + "\n";
  return ::write(m_inFd, l.data(), l.size()) == static_cast<ssize_t>(l.size());
}

bool ChildProgram::TryReadLine(std::string& line) {
  for (;;) {
    const std::size_t nl = m_pending.find('\n');
    if (nl != std::string::npos) {
      line = m_pending.substr(0, nl);
      m_pending.erase(0, nl + 1);
      m_lines.push_back(line);
      return true;
    }
    if (m_outFd < 0) return false;
    char buf[4096];
    const ssize_t n = ::read(m_outFd, buf, sizeof buf);
    if (n <= 0) return false;
    m_pending.append(buf, static_cast<std::size_t>(n));
  }
}

std::string ChildProgram::WaitForLine(const std::string& prefix, int timeoutMs,
                                      const std::function<void()>& pump) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  for (;;) {
    while (TryReadLine(line))
      if (line.rfind(prefix, 0) == 0) return line;
    if (std::chrono::steady_clock::now() > end) return {};
    if (pump)
      pump();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ChildProgram::Running() {
  if (m_pid <= 0) return false;
  int status = 0;
  const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
  if (r == 0) return true;
  m_status = r == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m_pid = -1;
  return false;
}

int ChildProgram::Wait(int timeoutMs, const std::function<void()>& pump) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Running()) {
    if (std::chrono::steady_clock::now() > end) {
      Kill();
      return -1;
    }
    if (pump)
      pump();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string line;
  while (TryReadLine(line)) {
  }
  return m_status == -2 ? -1 : m_status;
}

void ChildProgram::Kill() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_status = -1;
  }
  if (m_inFd >= 0) ::close(m_inFd);
  if (m_outFd >= 0) ::close(m_outFd);
  m_inFd = m_outFd = -1;
}

// ---------------------------------------------------------------------------------------
// The card

namespace {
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
  if (g_last == this) g_last = nullptr;
}

CAppTestCard* CAppTestCard::Last() { return g_last; }

void CAppTestCard::WriteAnalogOut(int channel, double volts) { m_Calls.push_back({"analog", channel, volts}); }
void CAppTestCard::WriteDigitalOut(int channel, int value) { m_Calls.push_back({"digital", channel, double(value)}); }
int CAppTestCard::ReadDigitalIn(int channel) {
  m_Calls.push_back({"input", channel, 0});
  return 1000 + channel;
}
void CAppTestCard::SetOption(int value) { m_Calls.push_back({"option", -1, double(value)}); }

void RegisterAppTestCard() {
  if (!CCardFactory::IsRegistered(6))
    CCardFactory::Register(6, [] { return std::make_unique<CAppTestCard>(); });
}

bool WriteTestConfiguration(const std::string& path, const std::string& folder, const std::string& name,
                            double seconds, int storageMode) {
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
  for (const auto& v : values)
    if (v.size() == 3) p.WriteString(v[0], v[1], v[2]);
  return p.Save();
}

bool ConfigureTestPlugin(bool paced, long long totalFrames) {
  // Held for the test's life, so that the configuration outlives the card's unloads.
  static fw::Library lib;
  if (!lib.IsLoaded() && !lib.Load(CTestCard::kPluginName)) return false;
  auto reset = lib.Function<QZ_TESTPLUGIN_RESET>("qz_testplugin_reset");
  auto configure = lib.Function<QZ_TESTPLUGIN_CONFIGURE>("qz_testplugin_configure");
  if (!reset || !configure) return false;
  reset();
  QzTestPluginConfig c{};
  c.framesPerCall = 1000;
  c.totalFrames = totalFrames;
  c.failAfterFrames = -1;
  c.failCode = -1;
  c.paced = paced ? 1 : 0;
  c.oneValue = 1234;
  configure(&c);
  return true;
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
  for (int c = 0; c < s.channels; ++c) {
    if (file.GetFrameCount(c) != s.frames)
      return fail("channel " + std::to_string(c) + " has " + std::to_string(file.GetFrameCount(c)) +
                  " samples, channel 0 " + std::to_string(s.frames));
    file.SeekSample(0, c);
    long long read = 0;
    for (int n; (n = file.ReadSamplesDouble(buffer.data(), c, static_cast<int>(buffer.size()))) > 0;) read += n;
    if (read != s.frames)
      return fail("channel " + std::to_string(c) + ": " + std::to_string(read) + " of " +
                  std::to_string(s.frames) + " samples readable (" + file.GetLastError() + ")");
  }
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
  if (storing) wanted.push_back(6);
  for (int c : {7, 1, 23, 2}) wanted.push_back(c);
  std::size_t next = 0;
  bool published = false;
  for (int c : codes) {
    if (c >= 10 && c <= 13) {
      if (next > 0) return fail("code " + std::to_string(c) + " after the start");
      published = true;
      continue;
    }
    if (next < wanted.size() && c == wanted[next]) ++next;
  }
  if (!published) return fail("no channel publication (10 to 13)");
  if (next < wanted.size()) return fail("code " + std::to_string(wanted[next]) + " missing or out of order");
  return true;
}

}  // namespace qztest
