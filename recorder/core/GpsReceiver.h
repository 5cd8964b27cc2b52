// The GPS receiver of a card: NMEA sentences read from a serial port by a thread of its
// own, the latest values packed into a small sample record that the acquisition thread
// copies into its frames.
//
// The record is exchanged through a sequence lock: the reader thread is its only writer,
// GetSampleRecord never waits for it and never sees half of an update.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "SerialPort.h"

class TextArchive;

// The enabled values in the order latitude, longitude (int32 each: minutes x 100,000),
// altitude (m x 10), speed (m/s x 10), course (degrees), satellites, fix quality,
// HDOP (x 10), int16 each, packed without gaps. At most 20 bytes = 10 words.
struct GpsSample {
  std::uint16_t words[10] = {};
  int nWords = 0;
};

class CGpsReceiver {
public:
  enum Value { latitude, longitude, altitude, speed, course, satellites, quality, hdop };

  CGpsReceiver();
  ~CGpsReceiver();
  CGpsReceiver(const CGpsReceiver&) = delete;
  CGpsReceiver& operator=(const CGpsReceiver&) = delete;

  // Opens the port from the settings texts and starts the reader at the lowest priority.
  // False when the port cannot be opened: the measurement goes on without GPS and
  // GetWarning() holds the text to show.
  bool Start();
  // Tells the reader to stop, waits until it has (one read time-out at most), then closes
  // the port. Safe to call when not running.
  void Stop();
  bool IsRunning() const { return reader_.joinable(); }
  const std::string& GetWarning() const { return warning_; }

  // The "GPS:" block: Com, BitRate, Databits, Parity, StopBits, GPSScale, "End:".
  void Serialize(TextArchive& ar);

  void ClearChannelSelection();
  GpsSample GetSampleRecord() const;
  // Sentences taken since the reader started (any thread).
  long long GetSentenceCount() const { return sentences_.load(std::memory_order_relaxed); }

  // Takes one sentence (without its line end) as the reader does. True when the values
  // were packed; false for a cut sentence, which leaves the record as it was.
  bool ParseSentence(std::string_view line);

  int nFirstChannel = 0;  // first row of the GPS channels in the card's table
  std::string strValues[8];
  std::string strChannelNames[8];
  std::string strUnits[8];
  std::string strCom = "15";
  std::string strBitRate = "4800";
  std::string strDatabits = "8";
  std::string strStopBits = "1";
  std::string strParity = "n";
  int nGPSScale = 0;     // 0 minutes x 100,000, 1 degrees
  bool bEnable[8] = {};  // set by the card classes for the GPS channels switched on
  CSerialPort m_Port;

private:
  void ReaderThread();
  void Pack();

  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::string warning_;

  // Reader state; the thread's own.
  double lat_ = 0, lon_ = 0;
  float alt_ = 0, speed_ = 0, course_ = 0, hdop_ = 99.9f;
  int sats_ = 0, quality_ = 0;

  // Sequence lock: odd while the writer is storing.
  std::atomic<std::uint32_t> seq_{0};
  std::atomic<std::uint32_t> packed_[5] = {};
  std::atomic<int> packedWords_{0};
  std::atomic<long long> sentences_{0};
};
