// The main road's pieces, shared by its tests: both programs on an X server (the child
// role "scene", MainRoad.cpp), a sample configuration recorded in a folder of its own with
// a layout beside it, and what the display said and received.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CDataFile;
class QImage;

namespace mainroad {

// What one channel of the display's line recorder received.
struct Received {
  int listIndex = -1;
  long long count = 0;
  double lo = 0, hi = 0;
};

// The display's exit lines: display: line recorder "Demo" channel 0 (Mnr "1.01") received
// 10000 values from -5 to 5
std::map<std::string, Received> ReceivedByMnr(const std::string& log);

// Every sample of a channel of the data file.
std::vector<double> FileSamples(CDataFile& file, int channel);

// What the display wrote of one list entry (QZ_RECEIVED_DIR).
std::vector<float> ReceivedValues(const std::string& dir, const std::string& title, int k);

// The family a road records: the card type, its sample configuration in the program
// folder, the data file it writes, how long it measures, the environment its stand-in
// reads (names and values; a value "@NAME" is the file NAME of the program folder).
struct Family {
  int card = 6;
  std::string config = "Demo.tvr";
  std::string dataFile = "demo.kdt";
  std::string seconds = "5";
  std::vector<std::pair<std::string, std::string>> environment;
};

// Both programs on an X server: the recorder measures the family's configuration in a
// folder of its own, with layout beside it; what both programs said and whether the scene
// could run at all.
struct Road {
  std::string dir, log, png;
  int rc = -1;
  bool ran = false;
};

struct Scene {
  // A window manager (openbox) frames the windows; the display is raised for the picture.
  bool windowManager = false;
  // The picture is taken once the display's window shows traces, not a fixed time after
  // the measurement began.
  bool whenTracesShow = false;
  // The picture is taken once the check of this name (RegisterPictureCheck) holds on the
  // screen, not a fixed time after the measurement began.
  std::string pictureWhen = {};
};

// A check of the screen for Scene::pictureWhen: true once the picture shows what the test
// looks for. The scene is a child of the test's own program, so a check is registered by
// name before main runs (as a namespace-scope variable's initialiser).
using PictureCheck = bool (*)(const QImage&);
bool RegisterPictureCheck(const std::string& name, PictureCheck check);

Road RunRoad(const std::string& hint, const std::string& layout, const std::string& picture,
             const Scene& scene = {}, const Family& family = {});

// The data file of a road against what the display's line recorder (title) received: the
// channels, frames each, and every value the link's float of the stored one (test
// failures otherwise).
void ExpectReceivedAsStored(const Road& road, const std::string& dataFile, const std::string& title,
                            int channels, long long frames);

// The pixels of a picture's rectangle (right and bottom edges outside) that are not grey:
// the traces of the display's diagrams on their white.
int NonGreyPixels(const QImage& img, int left, int top, int right, int bottom);

}  // namespace mainroad
