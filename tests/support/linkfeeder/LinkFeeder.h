// The link feeder: plays the recorder's side of the link for display tests and demos.
// It registers a reachable window of class "TolvarWnd" as link client 4, publishes
// channels (digital ones with bit masks), writes samples of simple waves and broadcasts
// the codes of the message "Skorva", with the text in the link's command text for the
// codes that carry one. No recorder code: only the link, the message bus and the shared
// code table.
//
// Tests link qz_linkfeeder_api and use LinkFeeder in their own process, or start the
// program qz_linkfeeder (see LinkFeederMain.cpp for its command line) with FeederProcess.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "PipedChild.h"
#include "MessageBus.h"

namespace qztest {

enum class FeedWave {
  Sine,    // offset + amplitude * sin(2 pi f t)
  Ramp,    // from offset - amplitude up to offset + amplitude once per period
  Square,  // offset + amplitude for the first half period, offset - amplitude after
  Count,   // offset + the sample's number (exact in a float up to 2^24)
  Digital  // a counter at frequency f, masked with the channel's bit mask
};

struct FeedChannel {
  int pchan = 0;
  std::string mnr;  // texts in the system's code page (Windows-1252)
  std::string name;
  std::string unit;
  std::string polarity = "bipolar";
  double clkrate =
      0.0;  // published sample interval (any, a damaged one too); 0: 1 / the feeder's rate
  double range[4] = {-10.0, 10.0, -10.0, 10.0};
  int digMsk = 0;
  FeedWave wave = FeedWave::Sine;
  double frequency = 1.0;
  double amplitude = 1.0;
  double offset = 0.0;
};

// A channel from "key=value,key=value...": mnr, name, unit, pol, pchan, clk, min, max, r3,
// r4, mask (decimal or 0x hex), wave (sine, ramp, square, count, digital), freq, amp,
// offset. Texts are taken as UTF-8 and stored in the code page. False with the reason for
// an unknown key, a value that is not a number, or an unknown wave.
bool ParseChannelDef(std::string_view def, FeedChannel& channel, std::string* reason);
bool ParseWave(std::string_view text, FeedWave& wave);

// Sample n of the channel at rate samples per second.
float FeedValue(const FeedChannel& channel, std::int64_t n, double rate);

class LinkFeeder {
public:
  // What arrives at the feeder's window: the broadcast message (own broadcasts included)
  // and WM_EXCOMMAND from outside programs (with the command text for 1 and 2).
  using BroadcastHandler = std::function<void(int code, std::int64_t lParam)>;
  using ExCommandHandler =
      std::function<void(int command, std::int64_t lParam, const std::string& text)>;

  LinkFeeder() = default;
  ~LinkFeeder();
  LinkFeeder(const LinkFeeder&) = delete;
  LinkFeeder& operator=(const LinkFeeder&) = delete;

  // Creates the window on the calling thread (its messages are handled there) and
  // registers it as client 4. False with the reason when the bus refuses.
  bool Open(std::string* reason = nullptr, const std::string& title = "Tolvar");
  // Destroys the window: from then on no "TolvarWnd" of ours exists. The link keeps the
  // dead handle as client 4, as it does when a recorder ends.
  void Close();
  fw::Hwnd GetWindow() const { return m_hwnd; }
  std::uint32_t GetBroadcastMsg() const { return m_nBroadcastMsg; }

  void SetRate(double samplesPerSecond) {
    m_dRate = samplesPerSecond > 0 ? samplesPerSecond : 100.0;
  }
  double GetRate() const { return m_dRate; }
  void SetChannels(std::vector<FeedChannel> channels, std::string xunit = {});
  const std::vector<FeedChannel>& GetChannels() const { return m_channels; }

  // Lays out the link and writes every definition; with announce the codes the recorder
  // sends after a publication: 10, 11 (lParam 0), 12, 13. Sample numbers start again at 0.
  void Publish(bool announce = true);
  // KX_Run(true) and code 1 / KX_Run(false) and code 2.
  void Start();
  void Stop();
  bool IsRunning() const { return m_bRunning; }
  // Writes the next count samples of every channel (in blocks the rings can take).
  void Write(int count);
  // Samples written per channel since the last publication.
  std::int64_t GetWritten() const { return m_nWritten; }
  // The value sample n of channel has (or will have).
  float GetValue(int channel, std::int64_t n) const;

  // Writes text into the command text when the code carries one, then posts the code to
  // every reachable window. The number of windows reached.
  int Broadcast(int code, std::int64_t lParam = 0, const std::string& text = {});

  void SetBroadcastHandler(BroadcastHandler handler) { m_onBroadcast = std::move(handler); }
  void SetExCommandHandler(ExCommandHandler handler) { m_onExCommand = std::move(handler); }
  // Answers like a recorder: codes 3 and 17 start, 4 stops, 22 calls the quit handler.
  void SetAnswering(bool answer, std::function<void()> onQuit = {});

private:
  fw::LResult OnMessage(std::uint32_t msg, fw::WParam wParam, fw::LParam lParam);

  fw::Hwnd m_hwnd = 0;
  std::uint32_t m_nBroadcastMsg = 0;
  double m_dRate = 100.0;
  std::vector<FeedChannel> m_channels;
  std::string m_strXUnit;
  std::int64_t m_nWritten = 0;
  bool m_bRunning = false;
  bool m_bAnswering = false;
  std::function<void()> m_onQuit;
  BroadcastHandler m_onBroadcast;
  ExCommandHandler m_onExCommand;
  std::vector<float> m_block;
};

// The program qz_linkfeeder started from the program folder, with its standard input and
// output connected to the test.
class FeederProcess : public PipedChild {
public:
  bool Start(const std::vector<std::string>& args, std::string* reason = nullptr);
};

}  // namespace qztest
