// The CAN and GPS decoders of the import on a reader whose channels carry CAN settings and
// whose GPS channels follow a first one, as the formats with bus words set them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DataFile.h"

namespace {

// A reader whose channel settings the test gives as a format's Open would.
class DecoderReader : public CDataFile {
public:
  void SetCan(int channel, int id, int startBit, int bits, int format) {
    CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
    c.nCanId = id;
    c.nCanStartBit = startBit;
    c.nCanBitCount = bits;
    c.nCanFormat = format;
  }
  void SetFirstGps(int channel) { m_nFirstGpsChannel = channel; }
};

CCanImportMessage Message(std::uint32_t id, std::initializer_list<int> bytes) {
  CCanImportMessage m;
  m.nId = id;
  int i = 0;
  for (int b : bytes) m.d[i++] = static_cast<std::uint8_t>(b);
  return m;
}

}  // namespace

TEST(CanDecoder, Signals) {
  struct Case {
    const char* what;
    int startBit, bits, format;
    CCanImportMessage message;
    std::int32_t value;
  };
  const Case cases[] = {
      {"Intel unsigned 8 bits at bit 12", 12, 8, 0, Message(0x123, {0, 0x4A, 0x03}), 0x34},
      {"Motorola signed 12 bits, all set", 8, 12, 3, Message(0x123, {0x0F, 0xFF}), -1},
      {"Motorola unsigned 12 bits", 8, 12, 2, Message(0x123, {0x0A, 0xBC}), 0xABC},
      {"Intel signed 16 bits", 0, 16, 1, Message(0x123, {0x00, 0x80}), -32768},
      {"Intel unsigned 16 bits", 0, 16, 0, Message(0x123, {0x00, 0x80}), 32768},
      {"Intel signed 1 bit", 5, 1, 1, Message(0x123, {0x20}), -1},
      {"Intel unsigned 24 bits at bit 4", 4, 24, 0, Message(0x123, {0x10, 0x32, 0x54, 0x06}),
       0x654321},
      {"Intel signed 32 bits", 32, 32, 1, Message(0x123, {0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}), -2},
      {"Motorola signed 20 bits", 16, 20, 3, Message(0x123, {0x0F, 0xFF, 0xFE}), -2},
      {"Motorola unsigned 32 bits at byte 4", 32, 32, 2,
       Message(0x123, {0x12, 0x34, 0x56, 0x78, 0x9A}), static_cast<std::int32_t>(0x3456789Au)},
      // At the end of the message: the bytes behind it count as 0.
      {"Intel 16 bits at bit 56", 56, 16, 0, Message(0x123, {0, 0, 0, 0, 0, 0, 0, 0xAB}), 0xAB},
      {"Intel 32 bits at bit 60", 60, 32, 0, Message(0x123, {0, 0, 0, 0, 0, 0, 0, 0xF0}), 0xF},
      // At its start: Motorola reads below byte 0 as 0.
      {"Motorola 16 bits at bit 0", 0, 16, 2, Message(0x123, {0x5A}), 0x5A},
      {"Motorola 24 bits at bit 3", 3, 24, 2, Message(0x123, {0xF8}), 0x1F},
  };
  for (const Case& c : cases) {
    DecoderReader r;
    r.SetCan(0, 0x123, c.startBit, c.bits, c.format);
    r.SelectCanChannel(0);
    std::int32_t v = 777;
    r.DecodeCanSignal(0, v, c.message);
    EXPECT_EQ(v, c.value) << c.what;
  }
}

TEST(CanDecoder, OtherMessagesAndNothingSelected) {
  DecoderReader r;
  r.SetCan(0, 0x200, 0, 8, 0);
  r.SetCan(1, -1, 0, 8, 0);      // no identifier
  r.SetCan(2, 0x200, 0, 8, 4);   // no integer format
  r.SetCan(3, 0x200, -1, 8, 0);  // no start bit
  r.SetCan(4, 0x200, 64, 8, 0);  // behind the message
  r.SetCan(5, 0x200, 0, 0, 0);   // no bits
  r.SelectCanChannel(0);
  std::int32_t v = 0;
  r.DecodeCanSignal(0, v, Message(0x200, {42}));
  EXPECT_EQ(v, 42);
  // A message with another identifier leaves the last value.
  r.DecodeCanSignal(0, v, Message(0x201, {7}));
  EXPECT_EQ(v, 42);
  for (int ch = 1; ch <= 5; ++ch) {
    r.SelectCanChannel(ch);
    std::int32_t w = 99;
    r.DecodeCanSignal(ch, w, Message(0x200, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(w, 99) << ch;
  }
}

// Every start bit and bit count in every mode stays inside the message (ASan watches).
TEST(CanDecoder, EveryPlaceInTheMessage) {
  DecoderReader r;
  const CCanImportMessage m = Message(1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  for (int format = 0; format < 4; ++format)
    for (int start = 0; start < 64; ++start)
      for (int bits = 1; bits <= 40; ++bits) {
        r.SetCan(0, 1, start, bits, format);
        r.SelectCanChannel(0);
        std::int32_t v = 0;
        r.DecodeCanSignal(0, v, m);
        const int n = std::min(bits, 32);
        const std::uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
        if (format == 0 && start + bits <= 64 && bits <= 32) {
          ASSERT_EQ(static_cast<std::uint32_t>(v), mask) << start << " " << bits;
        }
        if (format == 1 && start + bits <= 64 && bits <= 32) {
          ASSERT_EQ(v, -1) << start << " " << bits;
        }
      }
}

TEST(GpsDecoder, Fields) {
  // Columns: satellites 4, latitude 27 + 30 with N/S at 38, longitude 40 + 44 with E/W at 52,
  // altitude 54, speed 60, direction 67.
  std::string text(128, ' ');
  auto put = [&](int column, const std::string& s) {
    text.replace(static_cast<std::size_t>(column), s.size(), s);
  };
  put(0, "GPS");
  put(4, "  9");
  put(27, "48");
  put(30, "30.0000");
  put(38, "S");
  put(40, "011");
  put(44, "45.0000");
  put(52, "W");
  put(54, "512");
  put(60, "27");
  put(67, "359");
  DecoderReader r;
  r.SetFirstGps(10);
  const auto* record = reinterpret_cast<const std::uint8_t*>(text.data());
  const double want[] = {9.0, -48.5, -11.75, 512.0, 27.0, 359.0};
  for (int q = 0; q < 6; ++q) {
    double v = -1;
    r.DecodeGpsField(10 + q, v, record);
    EXPECT_EQ(v, want[q]) << q;
  }
  // North and east are positive; channels before and behind the six are left alone.
  put(38, "N");
  put(52, "E");
  double v = 0;
  r.DecodeGpsField(11, v, record);
  EXPECT_EQ(v, 48.5);
  r.DecodeGpsField(12, v, record);
  EXPECT_EQ(v, 11.75);
  v = 5;
  r.DecodeGpsField(9, v, record);
  r.DecodeGpsField(16, v, record);
  EXPECT_EQ(v, 5);
}

// A record that is all digits: no number runs past its 128 bytes (ASan watches).
TEST(GpsDecoder, StaysInsideTheRecord) {
  std::uint8_t* record = new std::uint8_t[kGpsRecordSize];
  std::memset(record, '7', kGpsRecordSize);
  DecoderReader r;
  r.SetFirstGps(0);
  for (int q = 0; q < 6; ++q) {
    double v = 0;
    r.DecodeGpsField(q, v, record);
    EXPECT_GT(v, 0) << q;
  }
  delete[] record;
}
