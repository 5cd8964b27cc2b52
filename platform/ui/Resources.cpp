/*
 * Finds dialogs, strings, menus, accelerators, tool bars and pictures by id across the modules
 * that have registered themselves. A Registration adds its module to one shared list and takes it
 * out on destruction; lookups walk that list from the newest entry back, so a later module
 * overrides an earlier one with the same id. A mutex guards the list, while the language is a
 * separate atomic. The finds return pointers into the module tables, not copies, so a result is
 * good only while that module's data exists.
 */
#include "Resources.h"

#include <atomic>
#include <mutex>

namespace fw {

namespace {

struct Registry {
  std::mutex m;
  std::vector<const res::Module*> modules;  // latest last
};

// Built on first use, so a Registration in another source file can run before this file's own
// globals are set up.
Registry& TheRegistry() {
  static Registry r;
  return r;
}

std::atomic<Language> gLanguage{Language::German};

// The lock is held while f runs and std::mutex is not recursive, so f must not start another
// lookup or register a module. The first non-null result ends the walk.
template <typename F>
auto Search(F f) -> decltype(f(nullptr)) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.m);
  for (auto it = r.modules.rbegin(); it != r.modules.rend(); ++it) {
    if (auto found = f(*it)) return found;
  }
  return nullptr;
}

}  // namespace

namespace res {

Registration::Registration(const Module* m) : module(m) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.m);
  r.modules.push_back(m);
}

Registration::~Registration() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.m);
  // Removes one entry only, so a module registered twice stays findable until its second
  // Registration goes.
  for (auto it = r.modules.begin(); it != r.modules.end(); ++it) {
    if (*it == module) {
      r.modules.erase(it);
      break;
    }
  }
}

}  // namespace res

void SetUiLanguage(Language language) { gLanguage = language; }
Language GetUiLanguage() { return gLanguage; }

const char* ResText(const res::Text& text) {
  // A null English text falls back to German; one that is present but empty is returned as it is.
  if (gLanguage == Language::English && text.en) return text.en;
  return text.de ? text.de : "";
}

bool LoadString(int id, std::string& out) {
  const res::String* s = Search([id](const res::Module* m) -> const res::String* {
    // The compiler writes string tables sorted by id.
    int lo = 0, hi = m->stringCount - 1;
    // An empty table starts with hi at -1 and skips the loop. With ids 10, 20, 30 and a search for
    // 30, mid is 1, then lo becomes 2 and mid 2 hits.
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      if (m->strings[mid].id == id) return &m->strings[mid];
      if (m->strings[mid].id < id)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return nullptr;
  });
  if (!s) {
    out.clear();
    return false;
  }
  out = ResText(s->text);
  return true;
}

std::string LoadString(int id) {
  std::string s;
  LoadString(id, s);
  return s;
}

const res::Dialog* FindDialogTemplate(int id) {
  return Search([id](const res::Module* m) -> const res::Dialog* {
    for (int i = 0; i < m->dialogCount; ++i)
      if (m->dialogs[i].id == id) return &m->dialogs[i];
    return nullptr;
  });
}

const res::Menu* FindMenu(int id) {
  return Search([id](const res::Module* m) -> const res::Menu* {
    for (int i = 0; i < m->menuCount; ++i)
      if (m->menus[i].id == id) return &m->menus[i];
    return nullptr;
  });
}

const res::AccelTable* FindAccelerators(int id) {
  return Search([id](const res::Module* m) -> const res::AccelTable* {
    for (int i = 0; i < m->accelCount; ++i)
      if (m->accels[i].id == id) return &m->accels[i];
    return nullptr;
  });
}

const res::Toolbar* FindToolbar(int id) {
  return Search([id](const res::Module* m) -> const res::Toolbar* {
    for (int i = 0; i < m->toolbarCount; ++i)
      if (m->toolbars[i].id == id) return &m->toolbars[i];
    return nullptr;
  });
}

const res::Blob* FindBlob(res::BlobKind kind, int id) {
  return Search([kind, id](const res::Module* m) -> const res::Blob* {
    for (int i = 0; i < m->blobCount; ++i)
      if (m->blobs[i].kind == kind && m->blobs[i].id == id) return &m->blobs[i];
    return nullptr;
  });
}

QImage LoadResourceImage(res::BlobKind kind, int id) {
  const res::Blob* b = FindBlob(kind, id);
  if (!b) return {};
  return QImage::fromData(b->data, static_cast<int>(b->size));
}

QImage LoadToolbarImage(int id) {
  const res::Blob* blob = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.m);
    // imageBlob is an index into the blobs of the bar's own module, and FindToolbar would not tell
    // which module that is. A bar without a valid index does not end the walk: an older module
    // with the same id is tried next.
    for (auto it = r.modules.rbegin(); it != r.modules.rend() && !blob; ++it) {
      const res::Module* m = *it;
      for (int i = 0; i < m->toolbarCount; ++i) {
        const res::Toolbar& t = m->toolbars[i];
        if (t.id == id) {
          if (t.imageBlob >= 0 && t.imageBlob < m->blobCount) blob = &m->blobs[t.imageBlob];
          break;
        }
      }
    }
  }
  if (!blob) return {};
  return QImage::fromData(blob->data, static_cast<int>(blob->size));
}

bool AcceleratorTable::Load(int id) {
  table_ = FindAccelerators(id);
  return table_ != nullptr;
}

int AcceleratorTable::CommandForKey(std::uint16_t vk, bool shift, bool ctrl, bool alt) const {
  if (!table_) return 0;
  std::uint8_t want = res::FVIRTKEY | (shift ? res::FSHIFT : 0) | (ctrl ? res::FCONTROL : 0) |
                      (alt ? res::FALT : 0);
  for (int i = 0; i < table_->count; ++i) {
    const res::Accel& a = table_->entries[i];
    // The flags must match exactly: an entry for Ctrl+S is not taken while Shift is also down.
    if (a.flags == want && a.key == vk) return a.cmd;
  }
  return 0;
}

int AcceleratorTable::CommandForChar(unsigned char ch) const {
  if (!table_) return 0;
  for (int i = 0; i < table_->count; ++i) {
    const res::Accel& a = table_->entries[i];
    if (!(a.flags & res::FVIRTKEY) && a.key == ch) return a.cmd;
  }
  return 0;
}

}  // namespace fw
