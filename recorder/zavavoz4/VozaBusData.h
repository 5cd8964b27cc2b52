// The bus signals of the ZAVaVoz 4 card: the CAN and FlexRay records of its bus modules cut
// into the configured signals' rings (the rings and the identifier index of
// FlexRayBusData.h, one family each), the record buffers the plug-in fills, the first time
// stamp and the bus time.
//
// Times are the recorder's 100 ns ticks since the first time stamp of the measurement: the
// first sample's stamp when the plug-in knows it, else the first record's. Everything is
// allocated once, when the card is made; the preparation fills the descriptors on the
// window thread, the reads and the frames run on the acquisition thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "FlexRayBusData.h"
#include "VozaApi.h"

class CVozaBusData {
public:
  CVozaBusData();

  CBusSignalFamily& Can() { return can_; }
  CBusSignalFamily& FlexRay() { return flexRay_; }
  VozaCanRecord* CanBuffer() { return can_records_.get(); }
  VozaFlexRayRecord* FlexRayBuffer() { return flexray_records_.get(); }

  // Start of a measurement: no first time stamp, bus time 0.
  void Restart();
  // n records (held to the buffer's QZ_VOZA_BUS_RECORDS) into the rings. firstSample is
  // the plug-in's first sample stamp (-1 none), asked only while no first stamp is known.
  template <typename FirstSample>
  void ReadCan(const VozaCanRecord* records, int n, FirstSample firstSample) {
    if (n < 1) return;
    if (!started_) Begin(records[0].nTime, firstSample());
    TakeCan(records, n);
  }
  template <typename FirstSample>
  void ReadFlexRay(const VozaFlexRayRecord* records, int n, FirstSample firstSample) {
    if (n < 1) return;
    if (!started_) Begin(records[0].nTime, firstSample());
    TakeFlexRay(records, n);
  }
  // Ticks of the newest record since the first stamp.
  std::int64_t BusTime() const { return busTime_; }
  std::int64_t FirstStamp() const { return first_; }
  // Every ring's value at the time of frame number frame into the frame's words.
  void WriteFrame(std::int64_t frame, double interval, std::int16_t* frameWords);
  // The time of a frame in 100 ns ticks (whole ticks multiplied exactly).
  static std::int64_t FrameTicks(std::int64_t frame, double interval);

private:
  void Begin(std::int64_t firstRecord, std::int64_t firstSample);
  void TakeCan(const VozaCanRecord* records, int n);
  void TakeFlexRay(const VozaFlexRayRecord* records, int n);

  CBusSignalFamily can_;
  CBusSignalFamily flexRay_;
  std::unique_ptr<VozaCanRecord[]> can_records_;
  std::unique_ptr<VozaFlexRayRecord[]> flexray_records_;
  // A CAN record's eight data bytes at the front of a payload whose other bytes stay 0.
  std::uint8_t payload_[QZ_BUS_PAYLOAD_BYTES] = {};
  bool started_ = false;
  std::int64_t first_ = 0;
  std::int64_t busTime_ = 0;
};
