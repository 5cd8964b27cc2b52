/*
 * Packs channel indices into a byte block for dragging, and checks and unpacks such a block on the
 * receiving side. While dragging, the drop target tests just the window's class and the data type.
 * The contents are checked when the client's OnDropKanaele calls ReadKanalDrag with the size of
 * its list.
 */
#include "ChannelDrag.h"

#include <algorithm>
#include <cstring>

#include "DragDrop.h"

std::string KanalDragFormat() { return fw::PrivateFormat("skorva-channels"); }

std::string PackKanalDrag(const std::vector<int>& indices) {
  // 499 indices fill the block exactly: 4 + 4 * 499 = 2000 bytes. Further ones are cut off without
  // notice.
  const std::size_t n = std::min<std::size_t>(indices.size(), kKanalDragMaxIndices);
  std::string block(4 + 4 * n, '\0');
  const std::int32_t count = static_cast<std::int32_t>(n);
  std::memcpy(block.data(), &count, 4);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t v = indices[i];
    // Copied bytewise, as the character buffer need not be aligned for 32-bit access.
    std::memcpy(block.data() + 4 + 4 * i, &v, 4);
  }
  return block;
}

bool UnpackKanalDrag(std::string_view block, int listSize, std::vector<int>* indices) {
  indices->clear();
  if (block.size() < 4 || block.size() > static_cast<std::size_t>(kKanalDragBlockSize))
    return false;
  std::int32_t count = 0;
  std::memcpy(&count, block.data(), 4);
  if (count < 1 || count > kKanalDragMaxIndices) return false;
  // The count is known to be positive here, so the cast cannot wrap. A count of 3 needs 16 bytes;
  // surplus bytes after them are ignored.
  if (block.size() < 4 + 4 * static_cast<std::size_t>(count)) return false;
  // Collected aside so that a bad index halfway through leaves the caller's list empty instead of
  // partly filled.
  std::vector<int> out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t v = 0;
    std::memcpy(&v, block.data() + 4 + 4 * static_cast<std::size_t>(i), 4);
    if (v < 0 || v >= listSize) return false;
    out.push_back(v);
  }
  *indices = std::move(out);
  return true;
}

bool HasKanalDrag(const fw::DataObject& data) { return data.IsDataAvailable(KanalDragFormat()); }

bool ReadKanalDrag(const fw::DataObject& data, int listSize, std::vector<int>* indices) {
  indices->clear();
  std::string block;
  if (!data.GetData(KanalDragFormat(), &block, kKanalDragBlockSize)) return false;
  return UnpackKanalDrag(block, listSize, indices);
}

unsigned CKanalDropTarget::OnDragEnter(fw::Wnd* wnd, const fw::DataObject& data, unsigned keyState,
                                       fw::Point point) {
  return OnDragOver(wnd, data, keyState, point);
}

unsigned CKanalDropTarget::OnDragOver(fw::Wnd* wnd, const fw::DataObject& data, unsigned,
                                      fw::Point) {
  // A null window or one that is not a CKanalDropClient fails the cast and gets no drop effect.
  return dynamic_cast<CKanalDropClient*>(wnd) && HasKanalDrag(data) ? fw::DROPEFFECT_LINK
                                                                    : fw::DROPEFFECT_NONE;
}

bool CKanalDropTarget::OnDrop(fw::Wnd* wnd, const fw::DataObject& data, unsigned effect,
                              fw::Point point) {
  auto* client = dynamic_cast<CKanalDropClient*>(wnd);
  return client && HasKanalDrag(data) && client->OnDropKanaele(data, effect, point);
}
