/*
 * Cuts CAN and FlexRay records into signal rings and reads the rings back at a frame's time. Both
 * families count from one shared first stamp, so their values line up in a frame. Restart must
 * come before each new measurement, or the old stamp stays; the first read with records then sets
 * it.
 */
#include "VozaBusData.h"

#include <algorithm>
#include <cstring>

CVozaBusData::CVozaBusData()
    : can_records_(new VozaCanRecord[QZ_VOZA_BUS_RECORDS]()),
      flexray_records_(new VozaFlexRayRecord[QZ_VOZA_BUS_RECORDS]()) {}

void CVozaBusData::Restart() {
  started_ = false;
  first_ = 0;
  busTime_ = 0;
}

void CVozaBusData::Begin(std::int64_t firstRecord, std::int64_t firstSample) {
  started_ = true;
  first_ = firstSample == -1 ? firstRecord : firstSample;
}

void CVozaBusData::TakeCan(const VozaCanRecord* records, int n) {
  n = std::min(n, QZ_VOZA_BUS_RECORDS);
  if (can_.DescriptorCount() == 0) return;
  for (int i = 0; i < n; ++i) {
    const VozaCanRecord& r = records[i];
    // Bit 31 marks an extended identifier and is cut off before the lookup: 0x98FEF100 becomes
    // 0x18FEF100.
    const std::uint32_t id = (r.nId & 0x80000000u) ? r.nId & 0x1FFFFFFFu : r.nId;
    std::memcpy(payload_, r.data, sizeof r.data);
    can_.Take(id, -1, -1, payload_, r.nTime - first_);
  }
  // The last record stands for the whole batch; the maximum keeps the time from going back when
  // the other family is further on.
  busTime_ = std::max(busTime_, records[n - 1].nTime - first_);
}

void CVozaBusData::TakeFlexRay(const VozaFlexRayRecord* records, int n) {
  n = std::min(n, QZ_VOZA_BUS_RECORDS);
  if (flexRay_.DescriptorCount() == 0) return;
  for (int i = 0; i < n; ++i) {
    const VozaFlexRayRecord& r = records[i];
    // The slot number has eleven bits: high part 2 and low part 5 give 517.
    const std::uint32_t slot = (static_cast<std::uint32_t>(r.nSlotHigh & 7u) << 8) | r.nSlotLow;
    // The payload runs from the data's first byte; the record holds all the bytes a
    // signal may read.
    static_assert(sizeof r.data >= QZ_BUS_PAYLOAD_BYTES, "a FlexRay record holds a payload");
    flexRay_.Take(slot, -1, r.nCycle & 0x3F, r.data, r.nTime - first_);
  }
  busTime_ = std::max(busTime_, records[n - 1].nTime - first_);
}

std::int64_t CVozaBusData::FrameTicks(std::int64_t frame, double interval) {
  return BusFrameTime(frame, interval, 1e7);
}

void CVozaBusData::WriteFrame(std::int64_t frame, double interval, std::int16_t* frameWords) {
  const std::int64_t t = FrameTicks(frame, interval);
  can_.WriteFrame(t, frameWords);
  flexRay_.WriteFrame(t, frameWords);
}
