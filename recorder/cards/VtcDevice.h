// CVtcDevice: the VTC and VTIC serial measuring devices on COM1, whose values the DT board
// with VTBS device (CCardDTVTBS) and the Multichoice card hand to their frames. One object
// holds a card's device channels (address and type, at most 20, in acquisition order),
// speaks the request and reply protocol of both dialects and runs the poll on the card's
// poll thread.
//
// The protocol:
//   set-up request  "(rs$" L, per channel the address (VTC: 2 bytes, VTIC: 3 bytes, most
//                   significant first; higher address bits are not sent) and its size (1
//                   for the char and bit types, 2 for the short types), a check byte (the
//                   low 8 bits of the sum of the bytes from 'r' to the last size), ")";
//                   L = 2 + 3 (VTC) or 4 (VTIC) per channel. Sent once per measurement.
//   short request   "(rc$;34)" (VTC) or "(c)" (VTIC), after every reply.
//   reply           the framed reply of CSerialPort::ReadReply (VTIC adds 4 bytes before
//                   its check byte): the channels' bytes in order. signed char: the byte;
//                   unsigned char: byte - 128; signed short: 2 bytes, VTC high byte first,
//                   VTIC low byte first; unsigned short: the same minus 32,768; Bit0..Bit7:
//                   that bit of one byte (0 or 1).
// Port: 9,600 baud (VTC) or 19,200 baud (VTIC), 8 data bits, no parity, 1 stop bit.
//
// Requests are written by their length (the set-up request holds 0x00 bytes); a reply
// decodes only the values it holds whole, the others keep their last state, as they do
// without a reply. The rest of a reply that did not fit is dropped before the next
// request, so that it is not read as the start of the next reply.
//
// Threads: the channels are set before the poll starts and not changed while it runs; the
// poll runs on one thread with the port it was given; GetState and GetStatusText may be
// called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CSerialPort;

class CVtcDevice {
public:
  enum Dialect : int { kVtc = 0, kVtic = 1 };
  // Type codes of a channel.
  enum Type : int {
    kSignedChar = 0,
    kUnsignedChar = 1,
    kSignedShort = 2,
    kUnsignedShort = 3,
    kBit0 = 4,
    kBit7 = 11,
  };
  enum State : int { kIdle, kAnswering, kSilent, kGarbled, kPortFailed };

  static constexpr int kMaxChannels = 20;
  static constexpr int kPort = 1;  // COM1
  // The type texts ("VTBSTyp") as the channel table's choice list offers them.
  static constexpr const char* kTypeList =
      "unsigned char\rsigned char\runsigned short\rsigned short\r"
      "Bit0\rBit1\rBit2\rBit3\rBit4\rBit5\rBit6\rBit7\r";

  // The type code of a type text, -1 for a text that is none of the twelve.
  static int TypeCode(const std::string& text);
  // The bytes a value of the type takes in a reply (and its set-up size byte).
  static int ValueBytes(int type);
  // A channel's gain and offset from those of its table row: the device's unsigned values
  // arrive moved down by half their range, and a bit is 0 or 1 whatever the row says.
  static void ScaleValue(int type, double& gain, double& offset);
  // An address text ("VTBSAdr"): hexadecimal, with or without "0x".
  static int ParseAddress(const std::string& text);
  static int BaudRate(Dialect dialect) { return dialect == kVtic ? 19200 : 9600; }
  static const char* DialectName(Dialect dialect) { return dialect == kVtic ? "VTIC" : "VTC"; }

  void SetDialect(Dialect dialect) { dialect_ = dialect; }
  Dialect GetDialect() const { return dialect_; }

  void ClearChannels() { count_ = 0; }
  // False (nothing added) when the table is full or the type is unknown.
  bool AddChannel(int address, int type);
  int GetChannelCount() const { return count_; }
  int GetAddress(int k) const { return entries_[k].address; }
  int GetType(int k) const { return entries_[k].type; }

  std::string SetupRequest() const;
  std::string ShortRequest() const;
  // One value per channel from a reply's data bytes, in channel order, as long as the data
  // hold the value whole; the values of the others are left as they are. The values
  // decoded.
  int Decode(const std::uint8_t* data, int length, std::int16_t* values) const;

  // Opens COM1 with the dialect's line settings and reply frame. False when it cannot be
  // opened: the state is then kPortFailed and the status text carries the port's reason.
  bool OpenPort(CSerialPort& port);
  // The poll on an open port: the set-up request, then while running() says so: 10 ms,
  // one reply decoded into the values (0 before the first reply), deliver(values, count),
  // the short request. The port is closed at the end. A port that stalls holds the end
  // back by one byte's write time-out at most (1.2 s).
  void Poll(CSerialPort& port, const std::function<bool()>& running,
            const std::function<void(const std::int16_t* values, int count)>& deliver);

  State GetState() const { return static_cast<State>(state_.load()); }
  // What the status bar says of the device: "" while it answers (or before a start).
  std::string GetStatusText() const;
  // Replies decoded since the poll began.
  long long GetReplyCount() const { return replies_.load(); }
  void ResetState();

private:
  struct Entry {
    int address = 0;
    int type = 0;
  };
  // Writes a request byte by byte while running() says so; false when the port failed.
  bool WriteRequest(CSerialPort& port, const std::string& bytes,
                    const std::function<bool()>& running);
  void SetFailure(State state, const std::string& reason);

  Dialect dialect_ = kVtc;
  Entry entries_[kMaxChannels];
  int count_ = 0;
  std::atomic<int> state_{kIdle};
  std::atomic<long long> replies_{0};
  mutable std::mutex reasonLock_;
  std::string reason_;  // the port's text of a failure
};
