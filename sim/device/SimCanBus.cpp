/*
 * Turns the text description of a simulated CAN bus into ports, modules, signals, messages, bit
 * fields and an optional trigger, and back again. Load reads a file and hands its text to Parse,
 * which takes it line by line and leaves the scenario empty when a line is refused. Text writes
 * the scenario in the same line format, and Save puts that on disk. Ports count from 1 in the text
 * and from 0 in memory, so both directions shift by one.
 */
#include "SimCanBus.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "SimLogLine.h"

namespace qzsim {

namespace {

// Both limits are inclusive. After a false result out may hold a number outside them, so callers
// use it only on success.
bool WholeInt(const std::string& text, long long lo, long long hi, long long& out) {
  return ParseInt(text, out) && out >= lo && out <= hi;
}

std::string Trim(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const std::size_t b = text.find_last_not_of(" \t\r");
  return text.substr(a, b - a + 1);
}

// The shortest text that reads back as the same double.
std::string RealText(double value) {
  char buffer[40];
  // 17 significant digits are enough for any finite double, so the loop ends with an exact text at
  // the latest there; 0.1 already stops at one digit.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::Sine: return "sine";
    case Shape::Triangle: return "triangle";
    case Shape::Square: return "square";
    case Shape::Ramp: return "ramp";
    case Shape::Constant: break;
  }
  return "constant";
}

}  // namespace

// ---- CanBusModule ---------------------------------------------------------------------------

bool CanBusModule::Has(const std::string& key) const {
  for (const auto& s : settings)
    if (s.first == key) return true;
  return false;
}

// An absent key and a key with an empty value both give an empty text; Has tells them apart.
std::string CanBusModule::Get(const std::string& key) const {
  for (const auto& s : settings)
    if (s.first == key) return s.second;
  return {};
}

// The fallback also stands in for a value that is present but no whole number.
long long CanBusModule::Int(const std::string& key, long long fallback) const {
  long long v = 0;
  return Has(key) && ParseInt(Get(key), v) ? v : fallback;
}

// Keeps keys unique: a repeated key takes the new value at its old place, so "A=1 B=2 A=3" ends as
// A=3 B=2. Text writes values unquoted, so one with a blank, '=' or '#' would not read back.
void CanBusModule::Set(const std::string& key, const std::string& value) {
  for (auto& s : settings)
    if (s.first == key) {
      s.second = value;
      return;
    }
  settings.emplace_back(key, value);
}

// ---- CanBusScenario -------------------------------------------------------------------------

std::string CanBusScenario::PathFromEnvironment() { return EnvText(kEnvironment); }

bool CanBusScenario::Load(const std::string& path, std::string& reason) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = "CAN bus scenario " + path + ": " + std::strerror(errno);
    *this = CanBusScenario();
    return false;
  }
  std::ostringstream text;
  // An empty file leaves the text empty, which Parse accepts as a scenario without any items.
  text << in.rdbuf();
  return Parse(text.str(), reason, path);
}

bool CanBusScenario::Parse(const std::string& text, std::string& reason,
                           const std::string& origin) {
  *this = CanBusScenario();
  // Held back until all other lines are read, each with its line number so that a late error still
  // names the right line.
  std::vector<std::pair<std::string, std::vector<std::string>>> signalLines, fieldLines;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  // Takes number by reference, so it reports whatever line is current, and returns false so that a
  // caller can leave Parse in one statement.
  auto fail = [&](const std::string& why) {
    reason = (origin.empty() ? std::string("scenario") : origin) + ":" + std::to_string(number) +
             ": " + why;
    *this = CanBusScenario();
    return false;
  };
  while (std::getline(in, raw)) {
    ++number;
    std::string line = raw;
    // The cut comes before any splitting, so neither a port name nor a setting can contain '#'.
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) continue;
    const std::string key = words[0];
    words.erase(words.begin());
    if (key == "port") {
      // The name comes from the line and not from the words, so blanks inside it survive: "port
      // Card A 1 # left" gives "Card A 1". The 4 skips the word "port".
      const std::string name = Trim(Trim(line).substr(4));
      if (name.empty()) return fail("port needs a name");
      if (name.find('\t') != std::string::npos) return fail("a port name holds no tab");
      ports.push_back(name);
    } else if (key == "module") {
      long long port = 0;
      // The upper limit is the number of ports read so far, so a port line must come before its
      // modules; with no port yet, every number is refused.
      if (words.empty() || !WholeInt(words[0], 1, static_cast<long long>(ports.size()), port))
        return fail("module needs the number of a port given before it");
      CanBusModule m;
      m.port = static_cast<int>(port - 1);
      for (std::size_t i = 1; i < words.size(); ++i) {
        const std::size_t eq = words[i].find('=');
        // "KEY=" passes and stores an empty value, while "=VALUE" has no key and is refused.
        if (eq == std::string::npos || eq == 0)
          return fail("\"" + words[i] + "\" is no KEY=VALUE word");
        const std::string value = words[i].substr(eq + 1);
        if (value.find('=') != std::string::npos)
          return fail("the value of \"" + words[i] + "\" holds a '='");
        m.Set(words[i].substr(0, eq), value);
      }
      // Signal lines find their module by this serial number, so it has to be there and be unique.
      if (m.Serial().empty()) return fail("module needs S/N=");
      if (FindModule(m.Serial())) return fail("a second module with S/N=" + m.Serial());
      modules.push_back(std::move(m));
    } else if (key == "signal") {
      signalLines.emplace_back(std::to_string(number), words);
    } else if (key == "message") {
      long long port = 0, id = 0, length = 0, period = 0;
      // The count is tested first because words.size() - 4 is unsigned and would wrap for a
      // shorter line. The last test keeps the data index below LENGTH, at most 8. Fewer bytes are
      // allowed: "message 1 256 8 10 01 02" gives two of eight.
      if (words.size() < 4 || !WholeInt(words[0], 1, static_cast<long long>(ports.size()), port) ||
          !WholeInt(words[1], 0, 0xFFFFFFFFll, id) || !WholeInt(words[2], 0, 8, length) ||
          !WholeInt(words[3], 1, 3600000, period) ||
          words.size() - 4 > static_cast<std::size_t>(length))
        return fail("message needs PORT ID LENGTH PERIOD [BYTE ...] with at most LENGTH bytes");
      CanBusMessage msg;
      msg.port = static_cast<int>(port - 1);
      msg.id = static_cast<std::uint32_t>(id);
      msg.length = static_cast<int>(length);
      msg.periodMs = static_cast<int>(period);
      for (std::size_t i = 4; i < words.size(); ++i) {
        char* end = nullptr;
        // Base 16 applies with or without "0x", so "10" is 16. The end check refuses a word with
        // anything left over, such as "1G".
        const long byte = std::strtol(words[i].c_str(), &end, 16);
        if (words[i].empty() || *end != '\0' || byte < 0 || byte > 255)
          return fail("\"" + words[i] + "\" is no hexadecimal byte");
        msg.data[i - 4] = static_cast<std::uint8_t>(byte);
      }
      messages.push_back(msg);
    } else if (key == "field") {
      fieldLines.emplace_back(std::to_string(number), words);
    } else if (key == "trigger") {
      long long port = 0, bitrate = 0, id = 0;
      if (words.size() != 3 || !WholeInt(words[0], 1, static_cast<long long>(ports.size()), port) ||
          !WholeInt(words[1], 1, 100000000, bitrate) || !WholeInt(words[2], 0, 0xFFFF, id))
        return fail("trigger needs PORT BITRATE ID (a 16-bit identifier)");
      if (trigger.present) return fail("a second trigger module");
      trigger.present = true;
      trigger.port = static_cast<int>(port - 1);
      trigger.bitrate = static_cast<int>(bitrate);
      trigger.id = static_cast<int>(id);
    } else {
      return fail("unknown item \"" + key + "\"");
    }
  }
  for (const auto& [at, w] : fieldLines) {
    // Puts the stored line number back for fail.
    number = std::atoi(at.c_str());
    CanBusField f;
    long long id = 0, start = 0, length = 0, format = 0, period = 0, phase = 0;
    // The range 0 to 13 alone would let 4 to 9 through, hence the extra format test. OFFSET and
    // PHASE are looked at only if the line has them; without PHASE the phase is 0.
    if (w.size() < 7 || w.size() > 9 || !WholeInt(w[0], 0, 0xFFFFFFFFll, id) ||
        !WholeInt(w[1], 0, 63, start) || !WholeInt(w[2], 1, 64, length) ||
        !WholeInt(w[3], 0, 13, format) || (format > 3 && format < 10) ||
        !ShapeFromName(w[4], f.signal.shape) || !ParseReal(w[5], f.signal.amplitude) ||
        !std::isfinite(f.signal.amplitude) || !WholeInt(w[6], 1, INT32_MAX, period) ||
        (w.size() > 7 && (!ParseReal(w[7], f.signal.offset) || !std::isfinite(f.signal.offset))) ||
        (w.size() > 8 && !WholeInt(w[8], INT32_MIN, INT32_MAX, phase)))
      return fail(
          "field needs ID START LENGTH FORMAT SHAPE AMPLITUDE PERIOD [OFFSET [PHASE]] "
          "(start 0 to 63, length 1 to 64, format 0 to 3 or 10 to 13)");
    f.id = static_cast<std::uint32_t>(id);
    f.startBit = static_cast<int>(start);
    f.length = static_cast<int>(length);
    f.format = static_cast<int>(format);
    f.signal.period = period;
    f.signal.phase = phase;
    fields.push_back(f);
  }
  // Signals name modules that may come later in the file.
  for (const auto& [at, w] : signalLines) {
    number = std::atoi(at.c_str());
    Signal s;
    long long channel = 0, period = 0, phase = 0;
    // The pointer leads into modules, which no longer grows in this loop, so it stays valid until
    // the signal is stored.
    CanBusModule* m = w.empty() ? nullptr : FindModule(w[0]);
    if (!m) return fail("signal names no module of the scenario");
    if (w.size() < 5 || w.size() > 7 || !WholeInt(w[1], 0, 15, channel) ||
        !ShapeFromName(w[2], s.shape) || !ParseReal(w[3], s.amplitude) ||
        !std::isfinite(s.amplitude) || !WholeInt(w[4], 1, INT32_MAX, period) ||
        (w.size() > 5 && (!ParseReal(w[5], s.offset) || !std::isfinite(s.offset))) ||
        (w.size() > 6 && !WholeInt(w[6], INT32_MIN, INT32_MAX, phase)))
      return fail("signal needs S/N CHANNEL SHAPE AMPLITUDE PERIOD [OFFSET [PHASE]]");
    s.period = period;
    s.phase = phase;
    // A later line for the same module and channel replaces the earlier one.
    m->channelSignals[static_cast<int>(channel)] = s;
  }
  return true;
}

// Ports come first because Parse checks port numbers against the ports already read. Comments and
// the original order of the lines are not kept.
std::string CanBusScenario::Text() const {
  std::string out;
  for (const std::string& p : ports) out += "port " + p + "\n";
  for (const CanBusModule& m : modules) {
    out += "module " + std::to_string(m.port + 1);
    for (const auto& [key, value] : m.settings) out += " " + key + "=" + value;
    out += "\n";
  }
  for (const CanBusModule& m : modules) {
    for (const auto& [channel, s] : m.channelSignals) {
      out += "signal " + m.Serial() + " " + std::to_string(channel) + " " + ShapeName(s.shape) +
             " " + RealText(s.amplitude) + " " + std::to_string(s.period) + " " +
             RealText(s.offset) + " " + std::to_string(s.phase) + "\n";
    }
  }
  for (const CanBusMessage& msg : messages) {
    char head[96];
    std::snprintf(head, sizeof head, "message %d 0x%X %d %d", msg.port + 1, msg.id, msg.length,
                  msg.periodMs);
    out += head;
    // Writes all LENGTH bytes, including those the source line left out, so a message read with
    // two of eight bytes comes out with eight.
    for (int i = 0; i < msg.length; ++i) {
      // Room for the blank, two hexadecimal digits and the terminating zero.
      char byte[4];
      std::snprintf(byte, sizeof byte, " %02X", msg.data[i]);
      out += byte;
    }
    out += "\n";
  }
  for (const CanBusField& f : fields) {
    char head[96];
    std::snprintf(head, sizeof head, "field 0x%X %d %d %d ", f.id, f.startBit, f.length, f.format);
    out += head;
    out += std::string(ShapeName(f.signal.shape)) + " " + RealText(f.signal.amplitude) + " " +
           std::to_string(f.signal.period) + " " + RealText(f.signal.offset) + " " +
           std::to_string(f.signal.phase) + "\n";
  }
  if (trigger.present)
    out += "trigger " + std::to_string(trigger.port + 1) + " " + std::to_string(trigger.bitrate) +
           " " + std::to_string(trigger.id) + "\n";
  return out;
}

bool CanBusScenario::Save(const std::string& path, std::string& reason) const {
  // The process number keeps two processes that save the same scenario from writing into one
  // temporary file. It lies beside the target so that the rename stays within one directory.
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  const std::string text = Text();
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Closing flushes the buffered rest, so a full disk may show up only here; the rename must wait
  // for this result.
  if (f && std::fclose(f) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    // The error text is taken before remove, which can change errno itself.
    reason = "CAN bus scenario " + path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
  }
  return ok;
}

std::vector<std::string> CanBusScenario::PortsWithPrefix(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& p : ports)
    if (p.compare(0, prefix.size(), prefix) == 0) out.push_back(p);
  return out;
}

// Takes the port counted from 0. The pointers lead into modules and become invalid when that list
// grows or the scenario is loaded anew.
std::vector<CanBusModule*> CanBusScenario::ModulesOnPort(int port) {
  std::vector<CanBusModule*> out;
  for (CanBusModule& m : modules)
    if (m.port == port) out.push_back(&m);
  return out;
}

// Gives nullptr when no module has exactly this serial number; otherwise the pointer is valid only
// as long as those from ModulesOnPort.
CanBusModule* CanBusScenario::FindModule(const std::string& serial) {
  for (CanBusModule& m : modules)
    if (m.Serial() == serial) return &m;
  return nullptr;
}

}  // namespace qzsim
