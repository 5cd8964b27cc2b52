// The main road end to end: Skorva and Tolvar as real programs on an X server. The recorder
// opens a copy of the demonstration configuration (5 s), which makes the display open the
// layout beside it; the recorder measures, stores and ends by itself, and the display ends
// with it. Then what the display's windows received is compared with what the data file
// holds: the line recorder's values sample by sample (the display writes them out when
// QZ_RECEIVED_DIR names a folder), the min/max window's extremes, the logger's rows and
// the level monitor's alarms (their exit lines).
//
// The test runs itself again under xvfb-run as the child "scene" (MainRoad.cpp), which
// starts both programs and pictures the screen while the measurement runs.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CodePage.h"
#include "DataFile.h"
#include "MainRoad.h"
#include "Paths.h"
#include "TestWorld.h"

using mainroad::ExpectReceivedAsStored;
using mainroad::FileSamples;
using mainroad::Road;
using mainroad::RunRoad;

namespace {

// What the display's window (right of x = 640) shows: its colours besides the greys and
// the white diagram background (traces), the level monitor's green zones and the min/max
// window's light green rows.
struct DisplayColours {
  std::set<QRgb> colours;
  int green = 0, lightGreen = 0;
  explicit DisplayColours(const QImage& img) {
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 660; x < img.width(); x += 2) {
        const QRgb p = img.pixel(x, y) & 0xFFFFFF;
        if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) colours.insert(p);
        if (p == 0x00C000u) ++green;
        if (p == 0xC0FFC0u) ++lightGreen;
      }
  }
};

// The FFT window's red border line, the scope's light yellow boxes.
struct FftScopePicture {
  int red = 0, yellow = 0;
  explicit FftScopePicture(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y) & 0xFFFFFF;
        if (p == 0xFF0000u) ++red;
        if (p == 0xFFFFD3u) ++yellow;
      }
  }
};

// The combined page in the display's window right of x = 640: the background, the picture
// object, the traces of both diagrams, the needle, the XY track, the spectrum and the band
// bars.
struct CombinedPicture {
  std::set<QRgb> colours;
  int background = 0, orange = 0, needle = 0, track = 0, spectrum = 0, bands = 0;
  explicit CombinedPicture(const QImage& img) {
    const auto near = [](QRgb p, int r, int g, int b) {
      return std::abs(qRed(p) - r) < 16 && std::abs(qGreen(p) - g) < 16 &&
             std::abs(qBlue(p) - b) < 16;
    };
    for (int y = 0; y < img.height(); ++y)
      for (int x = 660; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y) & 0xFFFFFF;
        if (near(p, 228, 228, 228)) ++background;
        // The needle is drawn by XOR over the background picture; the XY track is palette
        // colour 2.
        if (near(p, 231, 27, 36)) ++needle;
        if (near(p, 252, 189, 0)) ++track;
        // The first spectrum is palette colour 3, the first channel's band bars colour 5.
        if (near(p, 0, 252, 252)) ++spectrum;
        if (near(p, 189, 63, 126)) ++bands;
        if (near(p, 255, 128, 0)) {
          ++orange;
          continue;
        }
        if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) colours.insert(p);
      }
  }
};

// The pixels of a picture's rectangle (right and bottom edges outside) in one colour.
int PixelsOf(const QImage& img, QRgb colour, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = std::max(0, top); y < std::min(bottom, img.height()); ++y)
    for (int x = std::max(0, left); x < std::min(right, img.width()); ++x)
      n += (img.pixel(x, y) & 0xFFFFFF) == colour ? 1 : 0;
  return n;
}

// The scenes picture the screen once it shows what each test checks and the measurement
// under way (a loaded machine draws late): navy traces in the diagrams of the line
// recorder "Demo" at the display's top left (not hidden by the recorder's window), and in
// the FFT scene the spectra and the scope's screen.
bool LineRecorderTraces(const QImage& img, int least = 300) {
  return PixelsOf(img, 0x000080u, 780, 85, 1000, 700) >= least;
}

bool RoadShown(const QImage& img) {
  // The layout's line recorder fills the display's window: about a second of traces.
  return DisplayColours(img).colours.size() >= 5 && LineRecorderTraces(img, 1500);
}

bool WindowsShown(const QImage& img) {
  const DisplayColours c(img);
  return c.colours.size() >= 5 && c.green >= 100 && c.lightGreen >= 100 && LineRecorderTraces(img);
}

bool FftScopeShown(const QImage& img) {
  const FftScopePicture c(img);
  return c.red >= 50 && c.yellow >= 1000 && LineRecorderTraces(img) &&
         PixelsOf(img, 0x000080u, 1220, 125, 1480, 505) >= 300 &&
         PixelsOf(img, 0x000080u, 730, 445, 1090, 725) >= 100;
}

bool CombinedShown(const QImage& img) {
  const CombinedPicture c(img);
  return c.background >= 20000 && c.orange >= 8000 && c.colours.size() >= 3 && c.needle >= 60 &&
         c.track >= 150 && c.spectrum >= 30 && c.bands >= 100;
}

const bool kChecks[] = {mainroad::RegisterPictureCheck("road", RoadShown),
                        mainroad::RegisterPictureCheck("windows", WindowsShown),
                        mainroad::RegisterPictureCheck("fftscope", FftScopeShown),
                        mainroad::RegisterPictureCheck("kombi", CombinedShown)};

}  // namespace

TEST(MainRoad, TheDisplayReceivesWhatTheRecorderStores) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  const Road road = RunRoad("road", qztest::ReadFile(fw::ProgramFolder() + "/Demo.skv"),
                            "main-road.png", {.pictureWhen = "road"});
  if (!road.ran)
    GTEST_SKIP() << "no X server could be started (exit " << road.rc << "): " << road.log;
  ASSERT_EQ(road.rc, 0) << road.log;

  // 5 s at 1 ms.
  ExpectReceivedAsStored(road, "demo.kdt", "Demo", 8, 5000);

  // The picture: the display's window (right of x = 640) shows traces, i.e. many colours
  // besides the window's greys and the white diagram background.
  const QImage img(QString::fromStdString(road.png));
  ASSERT_FALSE(img.isNull());
  EXPECT_GE(DisplayColours(img).colours.size(), 5u) << "no traces in the line recorder";
}

TEST(MainRoad, AllFourWindowKindsFillLive) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  // The demonstration layout's line recorder at the top left, the data logger beside it,
  // the min/max window and the level monitor below; the level monitor's first row sounds
  // its alarm beyond +-0.5.
  std::string layout = qztest::ReadFile(fw::ProgramFolder() + "/Demo.skv");
  const std::size_t plc = layout.find("WindowPlc:0 0 900 640 0 1");
  ASSERT_NE(plc, std::string::npos);
  layout.replace(plc, 25, "WindowPlc:0 0 475 320 0 0");
  const auto row = [](const std::string& mnr, const std::string& more = {}) {
    return "LogKanal:\r\nkanalnr:0\r\nMnr:" + mnr + "\r\nPChan:0\r\nWidth:10\r\nPrecision:3\r\n" +
           more + "End:\r\n";
  };
  const std::string sounds = qztest::MakeTempDir("sounds");
  // A short wave file of silence for the alarm.
  std::string wave = "RIFF";
  wave += std::string(
      "\x2C\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1F\0\0\x80\x3E\0\0\x02\0\x10\0data\x08\0\0\0",
      40);
  wave += std::string(8, '\0');
  ASSERT_TRUE(qztest::WriteFile(sounds + "/alarm.wav", wave));
  layout +=
      "View:2\r\nWindowPlc:475 0 950 320 0 0\r\nTitle:Logger\r\nPrinterName:\r\n"
      "Margins:2000,2000,2000,2000\r\nOrientation:1,0,0,0\r\nGrid:1,0,0,0\r\n" +
      row("1.01") + row("1.09") + "End:\r\n";
  layout +=
      "View:3\r\nWindowPlc:0 320 475 640 0 0\r\nTitle:Extreme\r\nIst:1\r\nMin:1\r\n"
      "Max:1\r\nMean:1\r\nRMS:1\r\nMode:2\r\nTotZeit:0.0\r\n"
      "XPositions:0,110,180,250,320,390,460\r\n" +
      row("1.01") + row("1.09") + row("1.10") + "End:\r\n";
  layout +=
      "View:4\r\nWindowPlc:475 320 950 640 0 0\r\nTitle:Pegel\r\nTotZeit:0.5\r\n"
      "XPositions:0,90,170,240,400,470\r\n" +
      row("1.01", "LowerLimit:-0.5\r\nUpperLimit:0.5\r\nSoundFile:" + sounds + "/alarm.wav\r\n") +
      row("1.02",
          "LowerLimit:-10\r\nUpperLimit:10\r\nLowerWarnLimit:-8\r\n"
          "UpperWarnLimit:8\r\n") +
      "End:\r\n";
  const Road road = RunRoad("windows", layout, "data-windows.png", {.pictureWhen = "windows"});
  if (!road.ran)
    GTEST_SKIP() << "no X server could be started (exit " << road.rc << "): " << road.log;
  ASSERT_EQ(road.rc, 0) << road.log;

  CDataFile file;
  ASSERT_TRUE(file.Open(fw::Utf8ToCp1252(road.dir + "/demo.kdt"), 0)) << file.GetLastError();
  std::map<std::string, std::pair<double, double>> extremes;
  for (int c = 0; c < file.GetChannelCount(); ++c) {
    const std::vector<double> v = FileSamples(file, c);
    if (v.empty()) continue;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    extremes[file.GetChannelMnr(c)] = {*lo, *hi};
  }
  // The min/max window (no dead time) saw every stored value: the file's extremes.
  static const std::regex minmax(
      R"re(min/max window "Extreme" row \d+ \(Mnr "([^"]*)"\) from (\S+) to (\S+))re");
  int rows = 0;
  for (std::sregex_iterator it(road.log.begin(), road.log.end(), minmax), end; it != end; ++it) {
    const std::string mnr = (*it)[1];
    SCOPED_TRACE(mnr);
    ASSERT_EQ(extremes.count(mnr), 1u);
    EXPECT_NEAR(std::strtod((*it)[2].str().c_str(), nullptr), extremes[mnr].first, 1e-3);
    EXPECT_NEAR(std::strtod((*it)[3].str().c_str(), nullptr), extremes[mnr].second, 1e-3);
    ++rows;
  }
  EXPECT_EQ(rows, 3) << road.log;
  // The logger wrote a row every second of the 5 s.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      road.log, m, std::regex(R"re(data logger "Logger" wrote (\d+) rows of 2 channels)re")))
      << road.log;
  EXPECT_GE(std::stoi(m[1]), 3);
  // The level monitor sounded its alarm (logged: the X server has no sound device).
  ASSERT_TRUE(std::regex_search(road.log, m,
                                std::regex(R"re(level monitor "Pegel" sounded (\d+) alarms)re")))
      << road.log;
  EXPECT_GE(std::stoi(m[1]), 1);
  EXPECT_NE(road.log.find("sound: playing \"" + sounds + "/alarm.wav\""), std::string::npos);

  // The picture: traces of the line recorder, the level monitor's green zones, the
  // min/max window's third row on its light green.
  const QImage img(QString::fromStdString(road.png));
  ASSERT_FALSE(img.isNull());
  const DisplayColours shown(img);
  EXPECT_GE(shown.colours.size(), 5u) << "no traces in the line recorder";
  EXPECT_GE(shown.green, 100) << "no level bars";
  EXPECT_GE(shown.lightGreen, 100) << "no third min/max row";
}

// The FFT window and the scope live from the demonstration device, framed by a window
// manager: the spectra's peaks lie at the 2 Hz sine's and at the 10 Hz carrier of the AM
// signal, the scope captured screens.
TEST(MainRoad, FftWindowAndScopeShowTheDemonstrationDevice) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  std::string layout = qztest::ReadFile(fw::ProgramFolder() + "/Demo.skv");
  const std::size_t plc = layout.find("WindowPlc:0 0 900 640 0 1");
  ASSERT_NE(plc, std::string::npos);
  layout.replace(plc, 25, "WindowPlc:0 0 475 320 0 0");
  const auto row = [](int kanal, const std::string& mnr) {
    return "Diagramm:" + std::to_string(kanal) +
           "\r\nDiagrammPos:0,0,10,10\r\nDiagrammKanal:0\r\n" +
           "YRange:0,5\r\nKanalnr:" + std::to_string(kanal) + "\r\nMnr:" + mnr +
           "\r\nPChan:0\r\nBit:0\r\nEnd:\r\nEnd:\r\n";
  };
  layout +=
      "View:6\r\nWindowPlc:475 0 950 480 0 0\r\nDiagLeftXpos:100\r\nFFTCalc:0\r\n"
      "FFTPoints:1024\r\nFFTWindow:2\r\nMonitor:1\r\nSignalWidth:1\r\nTitle:Spektrum\r\n"
      "FMax:500\r\n" +
      row(1, "1.02") + "Bl:\r\n0,3\r\n0.5,3\r\n100,0.5\r\n500,0.5\r\nEnd:\r\n" + row(6, "1.17") +
      "End:\r\n";
  layout +=
      "View:5\r\nWindowPlc:0 320 475 700 0 0\r\nTitle:Oszi\r\nXTimeIdx:0\r\nKanalnr:0\r\n"
      "Triggerpos:20%\r\nTriggerSlope:+\r\nTriggerLevel:0.0\r\nTriggermode:0\r\nAutoY:1\r\n"
      "End:\r\n";
  const Road road = RunRoad("fftscope", layout, "fft-scope.png",
                            {.windowManager = true, .pictureWhen = "fftscope"});
  if (road.rc == 77) GTEST_SKIP() << "no window manager (openbox) could be started";
  if (!road.ran)
    GTEST_SKIP() << "no X server could be started (exit " << road.rc << "): " << road.log;
  ASSERT_EQ(road.rc, 0) << road.log;

  // display: FFT window "Spektrum" trace 0 (Mnr "1.01") computed 4 blocks of 1024, peak
  // 3.5 at 0.976562 Hz
  static const std::regex fft(
      R"re(FFT window "Spektrum" trace (\d+) \(Mnr "([^"]*)"\) computed (\d+) blocks of 1024, peak (\S+) at (\S+) Hz)re");
  std::map<std::string, double> peaks;
  for (std::sregex_iterator it(road.log.begin(), road.log.end(), fft), end; it != end; ++it) {
    EXPECT_GE(std::stoi((*it)[3]), 3) << "about one block a second";
    peaks[(*it)[2]] = std::strtod((*it)[5].str().c_str(), nullptr);
  }
  ASSERT_EQ(peaks.size(), 2u) << road.log;
  const double df = 1000.0 / 1024;  // 1 kHz in bins of N = 1,024
  EXPECT_NEAR(peaks["1.02"], 2.0, df);
  EXPECT_NEAR(peaks["1.17"], 10.0, df);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(road.log, m,
                                std::regex(R"re(scope "Oszi" channel 0 captured (\d+) screens)re")))
      << road.log;
  EXPECT_GE(std::stoi(m[1]), 2) << "a screen of 1 s on a 1 Hz sine, for 5 s";

  // The picture: the FFT window's red border line, the scope's light yellow boxes.
  const QImage img(QString::fromStdString(road.png));
  ASSERT_FALSE(img.isNull());
  const FftScopePicture shown(img);
  EXPECT_GE(shown.red, 50) << "no border line";
  EXPECT_GE(shown.yellow, 1000) << "no scope boxes";
}

TEST(MainRoad, ACombinedPageFillsLive) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  // A combined page alone in the demonstration layout: two time diagrams (the second
  // shows the formula 1.01 + 1.02), a round instrument, an XY diagram (1.02 over 1.01), an
  // FFT diagram and an octave-band diagram of 1.01 and 1.02, a numeric display, a bar, a
  // text and a picture over a JPEG background.
  const std::string pictures = qztest::MakeTempDir("pictures");
  QImage back(400, 300, QImage::Format_RGB32);
  back.fill(qRgb(228, 228, 228));
  QImage picture(60, 40, QImage::Format_RGB32);
  picture.fill(qRgb(255, 128, 0));
  ASSERT_TRUE(back.save(QString::fromStdString(pictures + "/Hintergrund.JPG"), "JPG"));
  ASSERT_TRUE(picture.save(QString::fromStdString(pictures + "/Bild.jpg"), "JPG"));
  std::string layout = qztest::ReadFile(fw::ProgramFolder() + "/Demo.skv");
  ASSERT_NE(layout.find("View:0"), std::string::npos);
  layout.resize(layout.find("View:0"));
  const auto diagram = [](const std::string& pos, const std::string& mnr, int pchan,
                          const std::string& formula) {
    return "Diagramm:0\r\nDiagrammPos:" + pos +
           "\r\nPropertiesDiag:\r\nEinheit:0\r\nXDiv:5\r\nXRange:5\r\nTopDown:0\r\n"
           "scrollrange:10\r\nscroll:1\r\nposYtxt:1\r\nGrid:1\r\nColorDiag:14\r\n"
           "ColorGrid:15\r\nColorBschr:12\r\nEnd:\r\nDiagrammKanal:0\r\nMnr:" +
           mnr + "\r\nPChan:" + std::to_string(pchan) +
           "\r\nPropertiesKanal:\r\nYRange:-20,20\r\nYDiv:10\r\nNachKomma:0\r\n"
           "ColorSignal:0\r\nName:\r\nUnit:\r\nYAchse:1\r\nSignalWidth:2\r\nCalcBox:\r\n" +
           formula + "End:\r\nEnd:\r\nEnd:\r\n";
  };
  layout += "View:1\r\nWindowPlc:0 0 900 640 0 1\r\nTitle:Kombi\r\nBackBmp:" + pictures +
            "/Hintergrund.JPG\r\nColorBackground:13\r\nGrid:0\r\nFontHeight:15\r\n" +
            diagram("90,40,440,230", "1.01", 0, "") +
            diagram("90,300,440,490", "1.01", 0, "[<1.01>]\r\n[<1.02>]\r\n+\r\n") +
            "Diagramm:2\r\nDiagrammPos:500,60,630,190\r\nDiagrammKanal:0\r\nMnr:1.01\r\n"
            "PChan:0\r\nPropertiesDiag:\r\nYRange:-10,10\r\nWDiv:5\r\nZeigerPixel:3\r\n"
            "ColorZeiger:1\r\nEnd:\r\nEnd:\r\n"
            "Diagramm:4\r\nDiagrammPos:690,40,800,150\r\nXYKanalMnr:1.01,1.02\r\n"
            "XYKanalPch:0,1\r\nPropertiesDiag:\r\nYRange:-10,10\r\nYDiv:5\r\nXRange:-10,10\r\n"
            "XDiv:10\r\nGrid:1\r\nColorSignal:2\r\nTotZeit:0.0\r\nCursor:1\r\nEnd:\r\nEnd:\r\n" +
            "Diagramm:5\r\nDiagrammPos:500,305,800,372\r\nDiagrammKanal:0\r\nMnr:1.01\r\n"
            "PChan:0\r\nPropertiesKanal:\r\nName:FFT 1.01\r\nColorSignal:3\r\nEnd:\r\n"
            "DiagrammKanal:1\r\nMnr:1.02\r\nPChan:1\r\nPropertiesKanal:\r\nName:FFT 1.02\r\n"
            "ColorSignal:4\r\nEnd:\r\nPropertiesDiag:\r\nYRange:0,10\r\nYDiv:2\r\n"
            "XRange:0,10\r\nXDiv:2\r\nposYtxt:2\r\nFFTPkt:7\r\nFFTFenster:2\r\n"
            "CursorMode:1\r\nEnd:\r\nEnd:\r\n"
            "Diagramm:6\r\nDiagrammPos:500,432,800,486\r\nDiagrammKanal:0\r\nMnr:1.01\r\n"
            "PChan:0\r\nPropertiesKanal:\r\nName:Okt 1.01\r\nColorSignal:5\r\nEnd:\r\n"
            "DiagrammKanal:1\r\nMnr:1.02\r\nPChan:1\r\nPropertiesKanal:\r\nName:Okt 1.02\r\n"
            "ColorSignal:6\r\nEnd:\r\nPropertiesDiag:\r\nYRange:0,140\r\nYDiv:20\r\n"
            "XRange:0.7,300\r\nDrawMode:2\r\nposYtxt:2\r\nOASPL:1\r\nCalcMode:1\r\n"
            "TimeFilter:0\r\nCursorMode:1\r\nEnd:\r\nEnd:\r\n"
            "Diagramm:1\r\nDiagrammPos:620,505,800,600\r\nPropertiesDiag:\r\nEnd:\r\n"
            "DiagrammKanal:0\r\nMnr:1.01\r\nPChan:0\r\nPropertiesKanal:\r\nEnd:\r\nEnd:\r\n"
            "Diagramm:3\r\nDiagrammPos:815,40,880,490\r\nDiagrammKanal:0\r\nMnr:1.02\r\n"
            "PChan:0\r\nPropertiesDiag:\r\nEnd:\r\nEnd:\r\n" +
            "LayoutObject:\r\nPos:90,520,400,560\r\nTyp:0\r\nPropertiesText:\r\nColorFrame:15\r\n"
            "ColorFill:14\r\nColorText:0\r\nText:Kombischreiber\r\nEnd:\r\nEnd:\r\n"
            "LayoutObject:\r\nPos:450,510,600,600\r\nTyp:2\r\nPropertiesBMP:\r\nLink:" +
            pictures + "/Bild.jpg\r\nEnd:\r\nEnd:\r\nEnd:\r\n";
  // With a window manager the display, the active program, lies above the recorder.
  const Road road = RunRoad("kombi", layout, "combined-page.png",
                            {.windowManager = true, .pictureWhen = "kombi"});
  if (!road.ran)
    GTEST_SKIP() << "no X server could be started (exit " << road.rc << "): " << road.log;
  if (road.rc == 77) GTEST_SKIP() << "no window manager (openbox) could be started";
  ASSERT_EQ(road.rc, 0) << road.log;

  // The picture (kept as screens/combined-page.png): the background, the picture object,
  // the traces of both diagrams, the needle, the XY track, the spectrum and the band bars
  // in the display's window right of x = 640.
  const QImage img(QString::fromStdString(road.png));
  ASSERT_FALSE(img.isNull());
  const CombinedPicture shown(img);
  EXPECT_GE(shown.background, 20000) << "no background picture";
  EXPECT_GE(shown.orange, 8000) << "no picture object";
  EXPECT_GE(shown.colours.size(), 3u) << "no traces";
  EXPECT_GE(shown.needle, 60) << "no needle on the round instrument";
  EXPECT_GE(shown.track, 150) << "no XY track";
  EXPECT_GE(shown.spectrum, 30) << "no spectrum in the FFT diagram";
  EXPECT_GE(shown.bands, 100) << "no band levels in the octave-band diagram";
}
