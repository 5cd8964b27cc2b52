// The channel drag block: what the channel table offers when channels are dragged onto a
// data window or the formula box, and what every drop target checks before it uses it.
//
// It travels as a private data type of the program (never as plain text, so that text
// dragged in from other programs is refused at the door): a 32-bit count n, then n
// 32-bit indices into the display channel list, in the machine's byte order. A block
// holds at most 2,000 bytes, so at most 499 indices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DragDrop.h"

constexpr int kKanalDragBlockSize = 2000;
constexpr int kKanalDragMaxIndices = (kKanalDragBlockSize - 4) / 4;  // 499

// The private data type's name ("application/x-qz-skorva-channels").
std::string KanalDragFormat();

// The block for indices; only the first 499 are taken.
std::string PackKanalDrag(const std::vector<int>& indices);

// Checks a block: a count from 1 to 499, bytes for all of them (at most 2,000 in all),
// and every index inside a list of listSize entries. False, with indices empty, for
// anything else.
bool UnpackKanalDrag(std::string_view block, int listSize, std::vector<int>* indices);

// Whether data carries a channel block (the type only; the contents are checked at the drop).
bool HasKanalDrag(const fw::DataObject& data);
// The checked indices of data's channel block (UnpackKanalDrag).
bool ReadKanalDrag(const fw::DataObject& data, int listSize, std::vector<int>* indices);

// What a window other than a data view does with dropped channels (the formula box
// inserts channel references).
class CKanalDropClient {
public:
  virtual ~CKanalDropClient() = default;
  // data holds a channel block (checked with ReadKanalDrag before use); true when taken.
  virtual bool OnDropKanaele(const fw::DataObject& data, unsigned effect, fw::Point point) = 0;
};

// The drop target of a CKanalDropClient window: only channel blocks of this program are
// taken (link effect); anything else is refused while it is dragged over.
class CKanalDropTarget : public fw::DropTarget {
public:
  unsigned OnDragEnter(fw::Wnd* wnd, const fw::DataObject& data, unsigned keyState,
                       fw::Point point) override;
  unsigned OnDragOver(fw::Wnd* wnd, const fw::DataObject& data, unsigned keyState,
                      fw::Point point) override;
  bool OnDrop(fw::Wnd* wnd, const fw::DataObject& data, unsigned effect, fw::Point point) override;
};
