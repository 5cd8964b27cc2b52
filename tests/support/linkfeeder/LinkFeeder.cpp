/*
 * Turns textual channel definitions into waveforms and plays them into the link as a recorder
 * would. A sample is computed from its number and the rate alone, so a test can predict what any
 * write delivers. The object keeps the channel list, the count of samples written and the running
 * flag, which publishing, writing and message handling share. The order is open, set channels,
 * publish, then write, because publishing lays out the link for the current channels and restarts
 * the numbering. Incoming window messages go to the handlers first and, when answering is on, may
 * then start or stop the feeder.
 */
#include "LinkFeeder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "Clock.h"
#include "CodePage.h"
#include "KXDLL.h"
#include "Launcher.h"
#include "NotifyCode.h"
#include "Paths.h"

namespace qztest {

namespace {

// The number must fill the whole text: "1.5x" is refused, though out then already holds 1.5.
// from_chars also reads "inf" and "nan", hence the isfinite test.
bool ParseDouble(std::string_view text, double& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

// The sign is taken off before the prefix test, so "-0x10" gives -16. The magnitude may reach
// 0xFFFFFFFF, and callers narrow the range further. On failure out is left as it was.
bool ParseInt(std::string_view text, long long& out) {
  int base = 10;
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  unsigned long long v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v, base);
  if (ec != std::errc() || p != end || v > 0xFFFFFFFFull) return false;
  out = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  return true;
}

// The link's ring capacity for n channels (its layout rule), so that no single write asks
// for more than a ring holds.
int RingCapacity(int n) {
  if (n <= 0) return 0;
  // One channel gives 16776760. From 3596 channels on the result falls below the 4096 that Write
  // prefers, and for very large n it reaches zero or less, which Write checks for.
  return static_cast<int>((67109320LL - 2280LL * n) / 4 / n);
}

}  // namespace

// Names match exactly, case included. An unknown name leaves wave unchanged.
bool ParseWave(std::string_view text, FeedWave& wave) {
  static const struct {
    const char* name;
    FeedWave wave;
  } kWaves[] = {{"sine", FeedWave::Sine},
                {"ramp", FeedWave::Ramp},
                {"square", FeedWave::Square},
                {"count", FeedWave::Count},
                {"digital", FeedWave::Digital}};
  for (const auto& w : kWaves)
    if (text == w.name) {
      wave = w.wave;
      return true;
    }
  return false;
}

// Items are applied from left to right, so a repeated key takes its last value, and a failure
// leaves the earlier items already stored in channel. Keys not given keep what the caller had
// there.
bool ParseChannelDef(std::string_view def, FeedChannel& channel, std::string* reason) {
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  while (!def.empty()) {
    const std::size_t comma = def.find(',');
    std::string_view item = def.substr(0, comma);
    def = comma == std::string_view::npos ? std::string_view() : def.substr(comma + 1);
    // Empty items are skipped, so a trailing or doubled comma is accepted.
    if (item.empty()) continue;
    // Splits at the first '=', so a value may contain further ones, but never a comma.
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) return fail("\"" + std::string(item) + "\" is not key=value");
    const std::string_view key = item.substr(0, eq);
    const std::string_view value = item.substr(eq + 1);
    const std::string bad =
        "bad value for " + std::string(key) + ": \"" + std::string(value) + "\"";
    double d = 0;
    long long i = 0;
    if (key == "mnr") {
      channel.mnr = fw::Utf8ToCp1252(value);
    } else if (key == "name") {
      channel.name = fw::Utf8ToCp1252(value);
    } else if (key == "unit") {
      channel.unit = fw::Utf8ToCp1252(value);
    } else if (key == "pol") {
      channel.polarity = fw::Utf8ToCp1252(value);
    } else if (key == "pchan") {
      // ParseInt lets through values up to 4294967295, more than an int holds.
      if (!ParseInt(value, i) || i < INT32_MIN || i > INT32_MAX) return fail(bad);
      channel.pchan = static_cast<int>(i);
    } else if (key == "mask") {
      if (!ParseInt(value, i) || i < 0) return fail(bad);
      // Going through uint32 keeps the bit pattern when bit 31 is set; FeedValue casts back the
      // same way before masking.
      channel.digMsk = static_cast<int>(static_cast<std::uint32_t>(i));
    } else if (key == "wave") {
      if (!ParseWave(value, channel.wave)) return fail(bad);
    } else if (key == "clk" || key == "min" || key == "max" || key == "r3" || key == "r4" ||
               key == "freq" || key == "amp" || key == "offset") {
      if (!ParseDouble(value, d)) return fail(bad);
      if (key == "clk")
        channel.clkrate = d;
      else if (key == "min")
        channel.range[0] = d;
      else if (key == "max")
        channel.range[1] = d;
      else if (key == "r3")
        channel.range[2] = d;
      else if (key == "r4")
        channel.range[3] = d;
      else if (key == "freq")
        channel.frequency = d;
      else if (key == "amp")
        channel.amplitude = d;
      else
        channel.offset = d;
    } else {
      return fail("unknown key \"" + std::string(key) + "\"");
    }
  }
  return true;
}

// With frequency 1 and rate 100, sample 25 is at phase 0.25: sine gives offset + amplitude, ramp
// offset - amplitude / 2, square offset + amplitude. The rate must not be 0, which SetRate ensures
// for the class.
float FeedValue(const FeedChannel& ch, std::int64_t n, double rate) {
  const double t = static_cast<double>(n) / rate;
  const double cycles = ch.frequency * t;
  // floor, unlike truncation, keeps the phase from turning negative when the frequency is
  // negative.
  const double phase = cycles - std::floor(cycles);
  switch (ch.wave) {
    case FeedWave::Sine:
      return static_cast<float>(ch.offset + ch.amplitude * std::sin(2.0 * M_PI * cycles));
    case FeedWave::Ramp: return static_cast<float>(ch.offset + ch.amplitude * (2.0 * phase - 1.0));
    case FeedWave::Square:
      return static_cast<float>(ch.offset + (phase < 0.5 ? ch.amplitude : -ch.amplitude));
    case FeedWave::Count: return static_cast<float>(ch.offset + static_cast<double>(n));
    case FeedWave::Digital: {
      // Clamped at 0 because converting a negative double to an unsigned type is undefined. At 7.5
      // cycles the counter is 7, and mask 0x5 leaves 5.
      const auto counter = static_cast<std::uint64_t>(std::max(0.0, std::floor(cycles)));
      return static_cast<float>(counter & static_cast<std::uint32_t>(ch.digMsk));
    }
  }
  return 0.0f;
}

// ---- LinkFeeder -------------------------------------------------------------------------

LinkFeeder::~LinkFeeder() { Close(); }

// Closing first keeps a second call from leaving two windows. The message number is obtained
// before the window exists, so OnMessage can recognise the first broadcast. The window's callback
// holds this, which is why the destructor closes the window.
bool LinkFeeder::Open(std::string* reason, const std::string& title) {
  Close();
  m_nBroadcastMsg = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  if (!m_nBroadcastMsg) {
    if (reason) *reason = "cannot register the message \"Skorva\"";
    return false;
  }
  fw::WindowInfo info;
  info.className = "TolvarWnd";
  info.title = title;
  info.reachable = true;
  m_hwnd = fw::CreateWindowHandle(
      [this](std::uint32_t msg, fw::WParam w, fw::LParam l) { return OnMessage(msg, w, l); }, info,
      reason);
  if (!m_hwnd) return false;
  KX_Register(KXCLIENT_RECORDER, m_hwnd);
  return true;
}

void LinkFeeder::Close() {
  if (m_hwnd) fw::DestroyWindowHandle(m_hwnd);
  // A zero handle makes a repeated Close do nothing.
  m_hwnd = 0;
}

// Only stores the list; the link learns of it at the next Publish. Write uses the new list at
// once, so publish before writing again.
void LinkFeeder::SetChannels(std::vector<FeedChannel> channels, std::string xunit) {
  m_channels = std::move(channels);
  m_strXUnit = std::move(xunit);
}

void LinkFeeder::Publish(bool announce) {
  const int n = static_cast<int>(m_channels.size());
  KX_SetNrOfChan(n);
  KX_SetXUnit(m_strXUnit.c_str());
  for (int i = 0; i < n; ++i) {
    const FeedChannel& c = m_channels[static_cast<std::size_t>(i)];
    // A clkrate of 0 becomes the interval of the feeder's rate, 0.01 at 100 samples per second.
    // Other values, negative ones included, go out unchanged.
    const double clk = c.clkrate != 0 ? c.clkrate : 1.0 / m_dRate;
    KX_SetChanDef(i, c.pchan, c.mnr.c_str(), c.name.c_str(), c.unit.c_str(), c.polarity.c_str(),
                  clk, c.range[0], c.range[1], c.range[2], c.range[3], c.digMsk);
  }
  m_nWritten = 0;
  // The codes go out only after the definitions are in the link, so a receiver that reads them on
  // notice finds the new set.
  if (announce) {
    Broadcast(NOTIFY_NOT_RUNNING);
    Broadcast(NOTIFY_CHANNELS, 0);
    Broadcast(NOTIFY_REFRESH);
    Broadcast(NOTIFY_CHANNELS_END);
  }
}

void LinkFeeder::Start() {
  // The link's run state changes before the code is sent, so whoever reacts to the code sees the
  // new state. Stop keeps the same order.
  KX_Run(true);
  m_bRunning = true;
  Broadcast(NOTIFY_STARTED);
}

void LinkFeeder::Stop() {
  KX_Run(false);
  m_bRunning = false;
  Broadcast(NOTIFY_STOPPED);
}

float LinkFeeder::GetValue(int channel, std::int64_t n) const {
  if (channel < 0 || channel >= static_cast<int>(m_channels.size())) return 0.0f;
  return FeedValue(m_channels[static_cast<std::size_t>(channel)], n, m_dRate);
}

// Does not look at the running flag. With one channel, a count of 10000 goes out as blocks of
// 4096, 4096 and 1808; a count of 0 or less writes nothing.
void LinkFeeder::Write(int count) {
  const int n = static_cast<int>(m_channels.size());
  const int block = std::min(4096, RingCapacity(n));
  if (n == 0 || block <= 0) return;
  m_block.resize(static_cast<std::size_t>(block));
  while (count > 0) {
    const int now = std::min(count, block);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < now; ++j)
        m_block[static_cast<std::size_t>(j)] = GetValue(i, m_nWritten + j);
      KX_WriteChanFloat(i, m_block.data(), now);
    }
    // Advances only after the inner loop has served all channels, so the same sample numbers go to
    // each of them.
    m_nWritten += now;
    count -= now;
  }
}

int LinkFeeder::Broadcast(int code, std::int64_t lParam, const std::string& text) {
  // Registers on demand, so broadcasting also works before Open.
  if (!m_nBroadcastMsg) m_nBroadcastMsg = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  // The text must be in place before the code that refers to it is sent. For codes that carry
  // none, text is ignored.
  if (NotifyCarriesText(code)) KX_WriteCommand(text.c_str());
  return fw::BroadcastMessage(m_nBroadcastMsg, static_cast<fw::WParam>(code), lParam);
}

void LinkFeeder::SetAnswering(bool answer, std::function<void()> onQuit) {
  m_bAnswering = answer;
  m_onQuit = std::move(onQuit);
}

fw::LResult LinkFeeder::OnMessage(std::uint32_t msg, fw::WParam wParam, fw::LParam lParam) {
  const int code = static_cast<int>(wParam);
  // The test for nonzero keeps message 0 from matching while nothing is registered.
  if (msg == m_nBroadcastMsg && m_nBroadcastMsg) {
    if (m_onBroadcast) m_onBroadcast(code, lParam);
    if (m_bAnswering) {
      // The running flag makes a repeated start request, or a stop while stopped, pass without
      // another broadcast.
      if ((code == NOTIFY_START || code == NOTIFY_START_NO_STORE) && !m_bRunning)
        Start();
      else if (code == NOTIFY_STOP && m_bRunning)
        Stop();
      else if (code == NOTIFY_EXIT && m_onQuit)
        m_onQuit();
    }
    return 0;
  }
  if (msg == WM_EXCOMMAND) {
    // Only loading a configuration and setting the data path carry a text.
    const char* text =
        code == EXCOMMAND_LOAD_CONFIG || code == EXCOMMAND_SET_DATA_PATH ? KX_ReadCommand() : "";
    // A null command text reaches the handler as an empty string.
    if (m_onExCommand) m_onExCommand(code, lParam, text ? text : "");
    if (m_bAnswering) {
      if (code == EXCOMMAND_START && !m_bRunning)
        Start();
      else if (code == EXCOMMAND_STOP && m_bRunning)
        Stop();
    }
    return 1;
  }
  return 0;
}

// ---- FeederProcess ----------------------------------------------------------------------

bool FeederProcess::Start(const std::vector<std::string>& args, std::string* reason) {
  return StartPath(fw::JoinPath(fw::ProgramFolder(), "qz_linkfeeder"), args, reason);
}

}  // namespace qztest
