#include "LayoutDocument.h"

#include <algorithm>

#include "Archive.h"
#include "ChildFrame.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"
#include "TextUtil.h"
#include "WindowPlacementText.h"

namespace {

// The layout's lines as the system's text file reads them: at most 254 characters per
// read, the rest of a longer line coming as the next line.
constexpr std::size_t kLayoutLineChars = 254;

// Everything left of the last folder separator of a stored or native path.
std::string FolderOf(const std::string& path) {
  const std::size_t p = path.find_last_of("\\/");
  return p == std::string::npos ? std::string() : path.substr(0, p);
}

bool IsBlockOpener(std::string_view line) {
  // The nested blocks of the window blocks: diagrams and their records, fonts, formula
  // boxes, property pages, the table windows' channels, the FFT rows' border lines, the
  // combined page's layout objects. Each ends with its own "End:".
  for (const char* key :
       {"Diagramm:", "DiagrammKanal:", "Font:", "CalcBox:", "LogKanal:", "Bl:", "LayoutObject:"})
    if (MatchKey(line, key)) return true;
  return line.rfind("Properties", 0) == 0 && !line.empty() && line.back() == ':';
}

}  // namespace

std::string FormatLayoutDocument(CMainFrame& frame) {
  StringArchive ar;
  fw::WindowPlacement wp;
  frame.GetWindowPlacement(&wp);
  WriteLine(ar, "WindowPlc:" + FormatWindowPlacement(wp));
  WriteSettingInt(ar, "ShowKanalTabelle:", frame.IsKanalTabelleShown() ? 1 : 0);
  WriteSettingInt(ar, "Securitie:", g_bEditAllowed ? 1 : 0);
  for (int i = 0; i < frame.GetFrameCount(); ++i) {
    CChildFrame* f = frame.GetFrame(i);
    if (!f) continue;
    WriteSettingInt(ar, "View:", f->GetViewType());
    f->StoreLoad(ar, true);
  }
  return ar.Text();
}

bool SaveLayoutDocument(CMainFrame& frame) {
  const std::string path = frame.GetDocumentPath();
  fw::Archive ar(fw::Archive::store, path);
  ar.WriteString(FormatLayoutDocument(frame));
  std::string reason;
  if (path.empty() || !ar.Commit(&reason)) {
    fw::MessageBox(&frame, fw::LoadString(IDS_CANT_OPEN_FILE), {},
                   fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return false;
  }
  frame.SetLastFolder(FolderOf(path));
  frame.SetModified(false);
  return true;
}

void SkipWindowBlock(TextArchive& ar) {
  std::string line;
  int depth = 0;
  while (ar.ReadString(line)) {
    if (IsEndLine(line)) {
      if (depth == 0) return;
      --depth;
    } else if (IsBlockOpener(line)) {
      ++depth;
    }
  }
}

void ReadLayoutDocument(CMainFrame& frame, TextArchive& ar) {
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view value;
    if (MatchKey(line, "WindowPlc:", &value)) {
      fw::WindowPlacement wp;
      if (ParseWindowPlacement(value, &wp)) frame.SetWindowPlacement(&wp);
    } else if (MatchKey(line, "ShowKanalTabelle:", &value)) {
      frame.ShowKanalTabelle(AtoiC(value) != 0);
    } else if (MatchKey(line, "Securitie:", &value)) {
      g_bEditAllowed = AtoiC(value) != 0;
    } else if (MatchKey(line, "View:", &value)) {
      const int type = AtoiC(value);
      if (type < 0 || type > 6) continue;  // its block's lines are then read here
      CChildFrame* f = frame.CreateRecorder(type);
      if (f)
        f->StoreLoad(ar, false);
      else
        SkipWindowBlock(ar);
    }
  }
}

bool LoadLayoutDocument(CMainFrame& frame, const std::string& path, bool report) {
  frame.RemoveAllRecorders();
  fw::Archive file(fw::Archive::load, path);
  if (!file.Open()) {
    if (report)
      fw::MessageBox(&frame,
                     FillText("Kann %s nicht \xF6"
                              "ffnen",
                              {path}, "s"),
                     {}, fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return false;
  }
  frame.SetDocumentPath(path);
  const std::string folder = FolderOf(path);
  frame.SetLastFolder(folder);
  frame.SetDocumentName(folder.empty() ? path : path.substr(folder.size() + 1));
  ReadLayoutText(frame, file.GetText());
  frame.SetModified(false);
  return true;
}

void ReadLayoutText(CMainFrame& frame, const std::string& text) {
  StringArchive reader(text, kLayoutLineChars);
  ReadLayoutDocument(frame, reader);
}
