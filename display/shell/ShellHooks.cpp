/*
 * Keeps the window factories and the layout handlers in function-local statics, which are built at
 * first use, so a registration may run even during static initialisation.
 */
#include "ShellHooks.h"

#include <array>

#include "ChildFrame.h"

namespace {

std::array<ChildFrameFactory, kViewTypeCount>& Kinds() {
  static std::array<ChildFrameFactory, kViewTypeCount> kinds;
  return kinds;
}

}  // namespace

bool RegisterWindowKind(int viewType, ChildFrameFactory factory) {
  if (viewType < 0 || viewType >= kViewTypeCount) return false;
  Kinds()[static_cast<std::size_t>(viewType)] = std::move(factory);
  return true;
}

bool IsWindowKindRegistered(int viewType) {
  // The range test must come first: -1 or 7 would index outside the array.
  return viewType >= 0 && viewType < kViewTypeCount && Kinds()[static_cast<std::size_t>(viewType)];
}

std::unique_ptr<CChildFrame> NewWindowOfKind(int viewType) {
  if (!IsWindowKindRegistered(viewType)) return nullptr;
  return Kinds()[static_cast<std::size_t>(viewType)]();
}

ShellHooks& GetShellHooks() {
  static ShellHooks hooks;
  return hooks;
}
