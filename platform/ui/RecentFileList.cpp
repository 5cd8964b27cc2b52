/*
 * Keeps paths in a vector whose length is fixed at construction: unused places are empty strings
 * and stay behind the used ones. Adding and removing shift entries within it, and place i is
 * stored in the profile under the number i + 1.
 */
#include "RecentFileList.h"

#include <algorithm>

#include "Profile.h"

namespace fw {

// At least one place must exist, because Add takes the last one and the front without a check; 16
// is also the highest number WriteList looks at.
RecentFileList::RecentFileList(int size, std::string section, std::string entryPrefix)
    : entries_(static_cast<std::size_t>(std::clamp(size, 1, 16))),
      section_(std::move(section)),
      prefix_(std::move(entryPrefix)) {}

const std::string& RecentFileList::GetEntry(int i) const {
  static const std::string kNone;
  if (i < 0 || i >= GetSize()) return kNone;
  return entries_[static_cast<std::size_t>(i)];
}

int RecentFileList::GetCount() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [](const std::string& e) { return !e.empty(); }));
}

void RecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  auto it = std::find(entries_.begin(), entries_.end(), path);
  // A new path takes over the last place, used or not: A B C D plus E gives E A B C, while adding
  // C again gives C A B D.
  if (it == entries_.end()) it = entries_.end() - 1;
  // Everything before the slot moves down one place; the path takes the front.
  std::rotate(entries_.begin(), it, it + 1);
  entries_.front() = path;
}

void RecentFileList::Remove(int index) {
  if (index < 0 || index >= GetSize()) return;
  entries_.erase(entries_.begin() + index);
  entries_.emplace_back();
}

void RecentFileList::ReadList(const Profile& profile) {
  std::vector<std::string> read;
  for (int i = 0; i < GetSize(); ++i) {
    std::string p = profile.GetString(section_, prefix_ + std::to_string(i + 1));
    // Gaps and repeats in a hand-edited profile are closed up.
    if (!p.empty() && std::find(read.begin(), read.end(), p) == read.end()) read.push_back(p);
  }
  std::fill(entries_.begin(), entries_.end(), std::string());
  std::copy(read.begin(), read.end(), entries_.begin());
}

void RecentFileList::WriteList(Profile& profile) const {
  // Runs to 16 rather than GetSize(), so values left by a longer list are removed too.
  for (int i = 0; i < 16; ++i) {
    std::string key = prefix_ + std::to_string(i + 1);
    if (i < GetSize() && !entries_[static_cast<std::size_t>(i)].empty())
      profile.WriteString(section_, key, entries_[static_cast<std::size_t>(i)]);
    else if (profile.Has(section_, key))
      profile.Remove(section_, key);
  }
}

std::string RecentFileList::GetDisplayName(int i) const {
  const std::string& p = GetEntry(i);
  if (p.empty()) return {};
  std::string out = "&" + std::to_string(i + 1) + " ";
  for (char c : p) {
    // A single '&' would mark a menu shortcut: "R&D" as entry 0 becomes "&1 R&&D".
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

}  // namespace fw
