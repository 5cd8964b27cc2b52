// The compiled resources of the running program: dialogs, string tables, menus,
// accelerators, tool bars and pictures, in the user-interface language chosen at start.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "Keys.h"
#include "ResourceData.h"

namespace fw {

enum class Language { German, English };

// The language every lookup uses; German until the program chooses.
void SetUiLanguage(Language language);
Language GetUiLanguage();

// The text of a resource text pair in the running language (German when no English).
const char* ResText(const res::Text& text);

// String table lookup: false (and out empty) when the id is not there.
bool LoadString(int id, std::string& out);
// The string, or "" when it is not there.
std::string LoadString(int id);

const res::Dialog* FindDialogTemplate(int id);
const res::Menu* FindMenu(int id);
const res::AccelTable* FindAccelerators(int id);
const res::Toolbar* FindToolbar(int id);
// The picture of a bitmap, cursor or icon; a null image when it is not there.
QImage LoadResourceImage(res::BlobKind kind, int id);
// A tool bar's picture strip; a null image without one.
QImage LoadToolbarImage(int id);
const res::Blob* FindBlob(res::BlobKind kind, int id);

// An accelerator table made ready for key lookups.
class AcceleratorTable {
public:
  AcceleratorTable() = default;
  // Loads table id; false when there is no such table.
  bool Load(int id);
  bool IsLoaded() const { return table_ != nullptr; }
  // The command of a key: virtual key (with the modifier state) or typed character.
  // 0 when the table binds neither.
  int CommandForKey(std::uint16_t vk, bool shift, bool ctrl, bool alt) const;
  int CommandForChar(unsigned char ch) const;

private:
  const res::AccelTable* table_ = nullptr;
};

}  // namespace fw
