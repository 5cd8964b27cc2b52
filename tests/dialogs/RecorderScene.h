// The child "scene" of an Xvfb test of the recorder's windows: the window manager and the
// recorder started in the scene's own process, a configuration opened, and the pictures of
// the scene counted, so that each test writes only what it shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DialogsSupport.h"
#include "MainFrame.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"

namespace dlgtest {

struct RecorderScene {
  CTolvarApp& app;
  CMainFrame& frame;
  CTolvarDoc& doc;
  const std::string folder;  // of the pictures
  const char* prefix;        // of the pictures' names
  int failed = 0;            // pictures not saved

  // Counts a picture that was not saved; gives saved.
  bool Count(bool saved) {
    failed += saved ? 0 : 1;
    return saved;
  }
  // Pictures wnd as folder/<prefix><name>.png (see dlgtest::Picture), counted.
  bool Picture(fw::Wnd& wnd, const char* name);
  // Pictures the modal dialog of class T that open() shows (see dlgtest::PictureModal),
  // counted.
  template <class T>
  bool PictureModal(const std::function<void()>& open, const char* name,
                    const std::function<void(T&)>& before = {}) {
    return Count(dlgtest::PictureModal<T>(open, folder, name, before, prefix));
  }
  // Every view takes the card anew and redraws, as after the card was changed.
  void Redraw();
  // The main frame handles command id.
  void Command(int id);
};

// Runs a scene: starts the window manager, calls registerCards, starts the recorder in this
// process, opens configuration of the program folder when one is named, and runs body once
// the main frame shows a document with a card. Then the document is left unmodified, the
// recorder finishes and the window manager stops. args are the scene's, the pictures'
// folder first. The exit code: 2 without a folder, 3 when the recorder did not start, 4
// without a document and card, body's own when not 0, else 0 when every picture was saved
// and 10 + the number that were not (as EndScene).
int RunRecorderScene(const std::vector<std::string>& args,
                     const std::function<void()>& registerCards, const char* configuration,
                     const char* prefix, const std::function<int(RecorderScene&)>& body);

// RunRecorderScene for a card of class Card: ends with 4 when the document's card is not one.
template <class Card>
int RunCardScene(const std::vector<std::string>& args, const std::function<void()>& registerCards,
                 const char* configuration, const char* prefix,
                 const std::function<int(RecorderScene&, Card&)>& body) {
  return RunRecorderScene(args, registerCards, configuration, prefix, [&](RecorderScene& s) {
    auto* card = dynamic_cast<Card*>(s.doc.GetCard());
    return card ? body(s, *card) : 4;
  });
}

}  // namespace dlgtest
