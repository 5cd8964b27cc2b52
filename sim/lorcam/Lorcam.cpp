// Stand-in for the video recorder Lorcam: a window titled "Lorcam" (class "LorcamWnd")
// that answers the recorder's video hand-shake, message 2024 (0x7E8), with a frame rate.
// The hand-shake's text argument travels in the link's command text, so this program is
// a link client and logs that text with each message.
//
//   Lorcam [--log FILE] [--fps N] [--late MS | --no-answer] [--codes LIST] [args...]
//
// --fps N       the frame rate answered to every hand-shake message (default 25; 0 is
//               what a video program without a frame rate would answer)
// --late MS     answer only after MS milliseconds (time-out tests); messages, a close
//               request among them, are still handled meanwhile
// --no-answer   never answer: the handler waits until the program is closed
// --codes LIST  wParam codes (comma-separated) that --late / --no-answer apply to;
//               default all; the others are answered at once
#include <bit>
#include <cstdint>
#include <set>

#include "KXDLL.h"
#include "StandIn.h"

namespace {

constexpr std::uint32_t WM_VIDEO = 2024;

struct Options {
  long long fps = 25;
  long long lateMs = -1;
  bool noAnswer = false;
  std::set<long long> codes;  // empty: all
};

bool ParseCodes(const std::string& text, std::set<long long>& codes) {
  codes.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    long long code = 0;
    if (!qzsim::ParseInt(std::string_view(text).substr(start, comma - start), code) || code < 0)
      return false;
    codes.insert(code);
    start = comma + 1;
  }
  return !codes.empty();
}

}  // namespace

int main(int argc, char** argv) {
  qzsim::StandInProgram program({"Lorcam", "LorcamWnd", "Lorcam", &KX_ReadCommand});
  Options opt;
  auto options = [&](const std::string& o, const std::function<bool(std::string&)>& next,
                     bool& known, std::string& reason) {
    std::string value;
    if (o == "--fps") {
      if (!next(value) || !qzsim::ParseInt(value, opt.fps) || opt.fps < 0 || opt.fps > 100000) {
        reason = "needs a frame rate from 0 to 100000";
        return false;
      }
      return true;
    }
    if (o == "--late") {
      if (!next(value) || !qzsim::ParseInt(value, opt.lateMs) || opt.lateMs < 0 ||
          opt.lateMs > 3600000) {
        reason = "needs milliseconds from 0 to 3600000";
        return false;
      }
      return true;
    }
    if (o == "--no-answer") {
      opt.noAnswer = true;
      return true;
    }
    if (o == "--codes") {
      if (!next(value) || !ParseCodes(value, opt.codes)) {
        reason = "needs a comma-separated list of codes";
        return false;
      }
      return true;
    }
    known = false;
    return false;
  };
  const std::string usage =
      "  --fps N       frame rate answered to message 2024 (default 25)\n"
      "  --late MS     answer after MS milliseconds\n"
      "  --no-answer   never answer\n"
      "  --codes LIST  wParam codes that --late / --no-answer apply to (default all)\n";
  if (int rc = program.Init(argc, argv, options, usage); rc >= 0) return rc;
  if (opt.noAnswer && opt.lateMs >= 0) {
    program.Log(
        qzsim::LogRecord("error").Text("reason", "--late and --no-answer exclude each other"));
    return 2;
  }

  program.SetMessageHandler(
      [&](std::uint32_t msg, fw::WParam wParam, fw::LParam lParam, fw::LResult& result) {
        if (msg != WM_VIDEO) return false;
        const long long code = static_cast<long long>(wParam);
        const bool affected = opt.codes.empty() || opt.codes.count(code) != 0;
        const char* mode = !affected         ? "prompt"
                           : opt.noAnswer    ? "none"
                           : opt.lateMs >= 0 ? "late"
                                             : "prompt";
        qzsim::LogRecord r("video");
        r.Num("wParam", code).Num("lParam", lParam);
        // Codes 0 and 5 carry the sample interval as the bits of a 32-bit float.
        if (code == 0 || code == 5)
          r.Real("interval", std::bit_cast<float>(static_cast<std::uint32_t>(lParam)));
        // Codes 3 (storing starts) and 4 (trigger) come without a text of their own.
        if (code != 3 && code != 4) r.Text("text", program.CommandText());
        r.Text("mode", mode);
        program.Log(r);
        result = 0;
        if (affected && opt.noAnswer) {
          while (program.WaitResponsive(1000)) {}
          return true;
        }
        if (affected && opt.lateMs >= 0 && !program.WaitResponsive(static_cast<int>(opt.lateMs))) {
          program.Log(qzsim::LogRecord("unanswered").Num("wParam", code));
          return true;
        }
        result = opt.fps;
        program.Log(qzsim::LogRecord("answer").Num("wParam", code).Num("result", result));
        return true;
      });
  return program.Run();
}
