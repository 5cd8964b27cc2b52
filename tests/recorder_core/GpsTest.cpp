/*
 * Tests the path from GPS text to packed sample words. ParseSentence takes numbers out of GGA and
 * RMC sentences, keeps the last good value of each, and packs the enabled channels into a record
 * that GetSampleRecord hands out. Most tests feed sentences directly; the last ones go through
 * Start and Stop with a serial port named by an environment variable, while a second thread keeps
 * copying the record. Channels must be enabled before a sentence is parsed, since packing happens
 * there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "GpsReceiver.h"
#include "SimSerialDevice.h"
#include "TextArchive.h"

namespace {

const char* kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
const char* kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";

void EnableAll(CGpsReceiver& gps) {
  for (bool& b : gps.bEnable) b = true;
}

// A 32-bit value fills two neighbouring 16-bit words. Copying the bytes avoids reading it through
// a pointer of the wrong type or alignment.
std::int32_t Int32At(const GpsSample& s, int word) {
  std::int32_t v;
  std::memcpy(&v, &s.words[word], 4);
  return v;
}

std::int16_t Int16At(const GpsSample& s, int word) {
  return static_cast<std::int16_t>(s.words[word]);
}

}  // namespace

TEST(Gps, SentencesGiveTheNumbers) {
  CGpsReceiver gps;
  EnableAll(gps);
  ASSERT_TRUE(gps.ParseSentence(kGga));
  GpsSample s = gps.GetSampleRecord();
  // Latitude and longitude take two words each and the other six channels one each: 2 * 2 + 6 =
  // 10.
  ASSERT_EQ(s.nWords, 10);
  // Positions are in minutes times 100,000: 4807.038 is 48 degrees and 7.038 minutes, or 2887.038
  // minutes. In the same way 01131.000 becomes 691 minutes and 69100000.
  EXPECT_EQ(Int32At(s, 0), 288703800);
  EXPECT_EQ(Int32At(s, 2), 69100000);
  EXPECT_EQ(Int16At(s, 4), 5454);  // altitude
  EXPECT_EQ(Int16At(s, 5), 0);     // speed: no RMC yet
  EXPECT_EQ(Int16At(s, 7), 8);     // satellites
  EXPECT_EQ(Int16At(s, 8), 1);     // quality
  EXPECT_EQ(Int16At(s, 9), 8);     // HDOP 0.9 as a float is just below 0.9

  ASSERT_TRUE(gps.ParseSentence(std::string(kRmc) + "\r"));
  s = gps.GetSampleRecord();
  // The sentence gives 22.4 knots, about 11.52 metres per second; times ten and cut to an integer
  // this is 115.
  EXPECT_EQ(Int16At(s, 5), 115);
  EXPECT_EQ(Int16At(s, 6), 84);
  EXPECT_EQ(Int32At(s, 0), 288703800);  // RMC leaves the position alone
}

TEST(Gps, CutEmptyAndMalformedFieldsChangeNothing) {
  CGpsReceiver gps;
  EnableAll(gps);
  ASSERT_TRUE(gps.ParseSentence(kGga));
  const GpsSample before = gps.GetSampleRecord();

  // Cut sentences are dropped and pack nothing.
  EXPECT_FALSE(gps.ParseSentence("$GPGGA,123519,4807.038,N,01131.000,E"));
  EXPECT_FALSE(gps.ParseSentence("$GPRMC,123519,A,4807.038"));
  EXPECT_FALSE(gps.ParseSentence("$GPGGA"));
  GpsSample s = gps.GetSampleRecord();
  // The whole word array is compared, so a cut sentence may not disturb even one channel.
  EXPECT_EQ(std::memcmp(s.words, before.words, sizeof s.words), 0);

  // A receiver without a fix sends empty fields: the values stay, the counts are taken.
  EXPECT_TRUE(gps.ParseSentence("$GPGGA,123520,,,,,0,00,,,,,,,*66"));
  s = gps.GetSampleRecord();
  EXPECT_EQ(Int32At(s, 0), 288703800);
  EXPECT_EQ(Int32At(s, 2), 69100000);
  EXPECT_EQ(Int16At(s, 4), 5454);
  EXPECT_EQ(Int16At(s, 7), 0);
  EXPECT_EQ(Int16At(s, 8), 0);
  EXPECT_EQ(Int16At(s, 9), 8);

  // Coordinates of the wrong shape and numbers that are none are not taken.
  EXPECT_TRUE(gps.ParseSentence("$GPGGA,1,48.07038,N,1131000.0,E,x,8,abc,1e9,M"));
  s = gps.GetSampleRecord();
  EXPECT_EQ(Int32At(s, 0), 288703800);
  EXPECT_EQ(Int32At(s, 2), 69100000);
  EXPECT_EQ(Int16At(s, 4), 5454);
  EXPECT_EQ(Int16At(s, 9), 8);

  // Any other sentence packs the current values.
  EXPECT_TRUE(gps.ParseSentence("$GPGSV,3,1,11"));
  EXPECT_TRUE(gps.ParseSentence(""));
}

TEST(Gps, PackingOrderAndRange) {
  CGpsReceiver gps;
  gps.bEnable[CGpsReceiver::speed] = true;
  gps.bEnable[CGpsReceiver::hdop] = true;
  ASSERT_TRUE(gps.ParseSentence(kRmc));
  GpsSample s = gps.GetSampleRecord();
  ASSERT_EQ(s.nWords, 2);
  // Enabled channels are packed without gaps: with two selected, speed moves from word 5 to word 0
  // and HDOP from word 9 to word 1.
  EXPECT_EQ(Int16At(s, 0), 115);
  EXPECT_EQ(Int16At(s, 1), 999);  // HDOP starts at 99.9

  // 4,000 m do not fit metres x 10 in 16 bits: the value stays at the top of the range.
  CGpsReceiver high;
  high.bEnable[CGpsReceiver::altitude] = true;
  ASSERT_TRUE(high.ParseSentence("$GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,4000.0,M"));
  // 4000.0 * 10 is 40000, above the 16-bit limit of 32767; plain truncation would turn it into a
  // negative height.
  EXPECT_EQ(Int16At(high.GetSampleRecord(), 0), 32767);

  gps.ClearChannelSelection();
  // Another sentence is parsed because the record is rebuilt only by packing.
  ASSERT_TRUE(gps.ParseSentence(kRmc));
  EXPECT_EQ(gps.GetSampleRecord().nWords, 0);
}

TEST(Gps, SettingsBlock) {
  CGpsReceiver gps;
  StringArchive out;
  gps.Serialize(out);
  EXPECT_EQ(out.Text(),
            "Com:15\nBitRate:4800\nDatabits:8\nParity:n\nStopBits:1\nGPSScale:0\nEnd:\n");
  CGpsReceiver back;
  // Databits is absent and keeps its 8, the unknown key is passed over, and the Com line after End
  // must not replace the 3.
  StringArchive in("Com:3\nUnknown:x\nBitRate:9600\nParity:e\nGPSScale:1\nEnd:\nCom:9\n");
  back.Serialize(in);
  EXPECT_EQ(back.strCom, "3");
  EXPECT_EQ(back.strBitRate, "9600");
  EXPECT_EQ(back.strDatabits, "8");
  EXPECT_EQ(back.strParity, "e");
  EXPECT_EQ(back.nGPSScale, 1);
  EXPECT_EQ(back.strUnits[CGpsReceiver::latitude], "\xB0");
}

TEST(Gps, FailedPortOpenIsReportedAndHarmless) {
  ::setenv("QZ_COM15", "/dev/no-such-gps", 1);
  CGpsReceiver gps;
  EXPECT_FALSE(gps.Start());
  EXPECT_FALSE(gps.IsRunning());
  EXPECT_NE(gps.GetWarning().find("COM15"), std::string::npos) << gps.GetWarning();
  // Stop has to be harmless after a Start that failed.
  gps.Stop();
  EXPECT_EQ(gps.GetSampleRecord().nWords, 0);
  ::unsetenv("QZ_COM15");
}

TEST(Gps, ReaderStartAndStopRepeated) {
  qztest::SimSerialDevice dev;
  ASSERT_TRUE(dev.Ok()) << dev.Error();
  dev.StartStreaming({std::string(kGga) + "\r\n", std::string(kRmc) + "\r\n",
                      "$GPGGA,123521,,,,,0,00,,,,,,,*66\r\n"},
                     2);
  ::setenv("QZ_COM15", dev.Path().c_str(), 1);

  CGpsReceiver gps;
  EnableAll(gps);
  // The acquisition side copies the record all the time, as it does for every frame.
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread acquisition([&] {
    while (!done.load()) {
      GpsSample s = gps.GetSampleRecord();
      // A record is either still empty or complete with ten words. Latitude may be 0 until the
      // first GGA arrives; any value other than that or the full number means a copy was taken
      // halfway through a write.
      if (s.nWords != 0 && s.nWords != 10) ++torn;
      std::int32_t lat = Int32At(s, 0);
      if (s.nWords == 10 && lat != 0 && lat != 288703800) ++torn;
    }
  });
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(gps.Start()) << gps.GetWarning();
    // The deadline turns a silent receiver into a failed check instead of an endless wait, and the
    // steady clock ignores changes of the system time.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Int32At(gps.GetSampleRecord(), 0) != 288703800 &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(Int32At(gps.GetSampleRecord(), 0), 288703800) << "round " << round;
    gps.Stop();
    EXPECT_FALSE(gps.IsRunning());
    // The port must be closed after each round, since the next Start opens the same device again.
    EXPECT_FALSE(gps.m_Port.IsOpen());
  }
  // The flag has to be set before the join, or the copying thread would never leave its loop. The
  // count is read after the join, when nothing can add to it.
  done = true;
  acquisition.join();
  EXPECT_EQ(torn.load(), 0);
  ::unsetenv("QZ_COM15");
}
