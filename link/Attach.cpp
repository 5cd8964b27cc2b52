// Attach and detach: the library maps both link mappings when it is loaded and unmaps
// them when it is unloaded. A program that loads it without the mappings must not start:
// the library would have nothing to work on, so the load ends the process with a reason.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "LinkMem.h"
#include "Log.h"
#include "SharedMapping.h"

namespace kx {

LinkMem g_link;

void RefreshPointers() {
  if (!g_link.base) return;
  g_link.header = reinterpret_cast<KXSHAREDMEM*>(g_link.base);
  g_link.table = reinterpret_cast<KXCHANNEL*>(g_link.base + kTableOffset);
  g_link.samples = g_link.base + kTableOffset + static_cast<std::int64_t>(Channels()) * kRowBytes;
}

}  // namespace kx

namespace {

fw::SharedMapping* g_map = nullptr;
fw::SharedMapping* g_blob = nullptr;

[[noreturn]] void RefuseToStart(const char* name, const std::string& reason) {
  fw::LogLine(
      "KXDLL: cannot create or map the shared mapping \"%s\": %s; the program cannot "
      "start without the link",
      name, reason.c_str());
  // A mapping already made is given back, so that a failed start leaves nothing behind.
  delete g_map;
  g_map = nullptr;
  // Before main nothing of the program is worth running exit handlers for.
  ::_exit(EXIT_FAILURE);
}

__attribute__((constructor)) void AttachLink() {
  std::string reason;
  g_map = new fw::SharedMapping;
  // A newly created mapping comes zeroed (and its memory reserved) from SharedMapping;
  // clearing it here once more could wipe what a second process wrote in the meantime.
  if (!g_map->Open(kx::kMapName, kx::kMapSize, &reason)) RefuseToStart(kx::kMapName, reason);
  g_blob = new fw::SharedMapping;
  if (!g_blob->Open(kx::kBlobName, kx::kBlobSize, &reason)) RefuseToStart(kx::kBlobName, reason);
  kx::g_link.base = static_cast<char*>(g_map->Data());
  kx::g_link.blob = static_cast<char*>(g_blob->Data());
  kx::RefreshPointers();
}

__attribute__((destructor)) void DetachLink() {
  kx::g_link = kx::LinkMem{};
  delete g_blob;
  g_blob = nullptr;
  delete g_map;
  g_map = nullptr;
}

}  // namespace
