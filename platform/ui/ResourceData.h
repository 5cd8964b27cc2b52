// Compiled resource tables: what qzrc writes into a program and what the UI layer reads.
// Plain data only (no Qt), so that the resource compiler shares these definitions.
// Texts are 8-bit Windows-1252; a null English text means "same as German".
#pragma once

#include <cstddef>
#include <cstdint>

namespace fw {

// Window styles (all windows).
constexpr std::uint32_t WS_POPUP = 0x80000000u;
constexpr std::uint32_t WS_CHILD = 0x40000000u;
constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
constexpr std::uint32_t WS_DISABLED = 0x08000000u;
constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
constexpr std::uint32_t WS_BORDER = 0x00800000u;
constexpr std::uint32_t WS_VSCROLL = 0x00200000u;
constexpr std::uint32_t WS_HSCROLL = 0x00100000u;
constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
constexpr std::uint32_t WS_THICKFRAME = 0x00040000u;
constexpr std::uint32_t WS_GROUP = 0x00020000u;
constexpr std::uint32_t WS_TABSTOP = 0x00010000u;

// Dialog styles.
constexpr std::uint32_t DS_MODALFRAME = 0x0080u;
constexpr std::uint32_t DS_CENTER = 0x0800u;

// Edit styles.
constexpr std::uint32_t ES_LEFT = 0x0000u;
constexpr std::uint32_t ES_CENTER = 0x0001u;
constexpr std::uint32_t ES_RIGHT = 0x0002u;
constexpr std::uint32_t ES_MULTILINE = 0x0004u;
constexpr std::uint32_t ES_PASSWORD = 0x0020u;
constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040u;
constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080u;
constexpr std::uint32_t ES_READONLY = 0x0800u;
constexpr std::uint32_t ES_WANTRETURN = 0x1000u;
constexpr std::uint32_t ES_NUMBER = 0x2000u;

// Static styles.
constexpr std::uint32_t SS_LEFT = 0x0000u;
constexpr std::uint32_t SS_CENTER = 0x0001u;
constexpr std::uint32_t SS_RIGHT = 0x0002u;
constexpr std::uint32_t SS_NOTIFY = 0x0100u;
constexpr std::uint32_t SS_CENTERIMAGE = 0x0200u;  // text centred vertically
constexpr std::uint32_t SS_SUNKEN = 0x1000u;

// Button styles (the low four bits are the button type).
constexpr std::uint32_t BS_PUSHBUTTON = 0x0000u;
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001u;
constexpr std::uint32_t BS_AUTOCHECKBOX = 0x0003u;
constexpr std::uint32_t BS_AUTO3STATE = 0x0006u;
constexpr std::uint32_t BS_GROUPBOX = 0x0007u;
constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x0009u;
constexpr std::uint32_t BS_OWNERDRAW = 0x000Bu;
constexpr std::uint32_t BS_TYPEMASK = 0x000Fu;
constexpr std::uint32_t BS_MULTILINE = 0x2000u;

// Combo box styles (the low two bits are the combo type).
constexpr std::uint32_t CBS_SIMPLE = 0x0001u;
constexpr std::uint32_t CBS_DROPDOWN = 0x0002u;
constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003u;
constexpr std::uint32_t CBS_TYPEMASK = 0x0003u;
constexpr std::uint32_t CBS_OWNERDRAWFIXED = 0x0010u;
constexpr std::uint32_t CBS_AUTOHSCROLL = 0x0040u;
constexpr std::uint32_t CBS_SORT = 0x0100u;

// List box styles.
constexpr std::uint32_t LBS_NOTIFY = 0x0001u;
constexpr std::uint32_t LBS_SORT = 0x0002u;
constexpr std::uint32_t LBS_MULTIPLESEL = 0x0008u;
constexpr std::uint32_t LBS_MULTICOLUMN = 0x0200u;
constexpr std::uint32_t LBS_EXTENDEDSEL = 0x0800u;

// List view styles.
constexpr std::uint32_t LVS_REPORT = 0x0001u;
constexpr std::uint32_t LVS_SINGLESEL = 0x0004u;
constexpr std::uint32_t LVS_SHOWSELALWAYS = 0x0008u;
constexpr std::uint32_t LVS_NOCOLUMNHEADER = 0x4000u;
constexpr std::uint32_t LVS_NOSORTHEADER = 0x8000u;

// Track bar styles.
constexpr std::uint32_t TBS_AUTOTICKS = 0x0001u;
constexpr std::uint32_t TBS_VERT = 0x0002u;
constexpr std::uint32_t TBS_BOTH = 0x0008u;
constexpr std::uint32_t TBS_NOTICKS = 0x0010u;

// Standard command and control ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDC_STATIC = -1;

namespace res {

enum class Kind : std::uint8_t {
  Static,
  Edit,
  Button,    // push button (default, owner-drawn)
  Check,     // check box
  Radio,     // radio button; a run of radios in tab order is one group
  Group,     // group box
  Combo,     // combo box; the height includes the dropped-down list
  List,      // list box
  ListView,  // report-style list view
  TrackBar,
};

struct Text {
  const char* de;  // never null
  const char* en;  // null: the German text serves both languages
};

struct Control {
  int id;
  Kind kind;
  Text text;
  std::int16_t x, y, cx, cy;  // dialog units
  std::uint32_t style;        // WS_* | kind styles
};

struct Dialog {
  int id;
  Text caption;
  std::int16_t x, y, cx, cy;  // dialog units; cx, cy: client area
  std::uint32_t style;
  std::int16_t fontPoints;
  const char* fontFace;
  const Control* controls;  // in tab order
  int controlCount;
};

struct String {
  int id;
  Text text;
};

enum class MenuItemType : std::uint8_t { Popup, Item, Separator };
constexpr std::uint32_t MF_CHECKED = 0x0008u;
constexpr std::uint32_t MF_GRAYED = 0x0001u;

// Menus are flat lists in reading order; depth 0 is the menu bar (or the popup list).
struct MenuItem {
  std::uint8_t depth;
  MenuItemType type;
  int id;  // 0 for popups and separators
  Text text;
  std::uint32_t flags;
};

struct Menu {
  int id;
  const MenuItem* items;
  int count;
};

// Accelerator flags.
constexpr std::uint8_t FVIRTKEY = 0x01;  // key is a virtual-key code, else a typed character
constexpr std::uint8_t FSHIFT = 0x04;
constexpr std::uint8_t FCONTROL = 0x08;
constexpr std::uint8_t FALT = 0x10;

struct Accel {
  std::uint8_t flags;
  std::uint16_t key;  // virtual-key code (FVIRTKEY) or cp1252 character
  int cmd;
};

struct AccelTable {
  int id;
  const Accel* entries;
  int count;
};

struct Toolbar {
  int id;
  std::int16_t buttonCx, buttonCy;  // size of one picture in the strip
  int imageBlob;                    // index into Module::blobs, -1 without picture
  const int* buttons;               // command ids; 0 = separator
  int count;
};

enum class BlobKind : std::uint8_t { Bitmap, Cursor, Icon, ToolbarImage };

struct Blob {
  int id;  // resource id (bitmaps, cursors, icons); 0 for tool bar pictures
  BlobKind kind;
  const unsigned char* data;  // file contents (PNG, BMP, ...)
  std::size_t size;
  std::int16_t hotX, hotY;  // cursors
};

struct Module {
  const char* name;
  const Dialog* dialogs;
  int dialogCount;
  const String* strings;
  int stringCount;
  const Menu* menus;
  int menuCount;
  const AccelTable* accels;
  int accelCount;
  const Toolbar* toolbars;
  int toolbarCount;
  const Blob* blobs;
  int blobCount;
};

// A compiled module registers itself when the program starts (one static object of the
// generated source); lookups search every registered module, the latest first.
struct Registration {
  explicit Registration(const Module* module);
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  const Module* module;
};

}  // namespace res
}  // namespace fw
