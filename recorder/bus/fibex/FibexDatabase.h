// The FIBEX bus database: reads a FIBEX description (clusters, channels, frames, PDUs,
// frame triggerings, signals, codings, units) through the XML reader, keeps what the
// recorder needs in record arrays, and answers which clusters carry signals, how many
// signals a cluster carries, and the flat signal list of a cluster: one FibexSignalEntry
// per signal and frame, with everything needed to cut the signal's raw value out of a bus
// frame and scale it.
//
// Only elements reached through the element tables (FibexDatabase.cpp) are read; every
// other element is skipped with its subtree. FIBEX 2 documents (version 200 to 299) are read
// with table A and FIBEX 2 rules, all others with table B; from version 300 on the queries
// follow FIBEX 3 rules, below 200 they give nothing.
//
// Texts are kept as the XML reader delivers them (blanks and line ends included); the
// references of the document are compared with the IDs they name as bare texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "XmlReader.h"

struct FibexCluster {
  std::string strShortName;
  std::string strProtocol;
  std::vector<std::string> channelRefs;  // every CHANNEL-REF of the cluster
};

struct FibexChannel {
  std::string strId;
  int nClusterIndex = -1;
};

struct FibexSignalInstance {
  std::string strSignalRef;
  int nBitPosition = 0;
  bool bHighLowByteOrder = false;
};

struct FibexPduInstance {
  std::string strPduRef;
  int nBitPosition = 0;
  bool bFlag = false;  // always clear
};

struct FibexFrame {
  std::string strId;
  int nByteLength = 0;
  std::vector<FibexSignalInstance> signalInstances;
  std::vector<FibexPduInstance> pduInstances;
};

struct FibexPdu {
  std::string strId;
  int nByteLength = 0;
  std::vector<FibexSignalInstance> signalInstances;
};

struct FibexFrameTriggering {
  int nClusterIndex = -1;
  int nSlotId = -2;
  int nSecondSlotId = -2;
  int nIdentifier = -2;
  int nPduBitPosition = 0;
  int nBaseCycle = -1;
  int nCycleRepetition = -1;
  std::string strFrameRef;
};

struct FibexSignal {
  std::string strId;
  std::string strShortName;
  std::string strLongName;
  std::string strDescription;
  std::string strCodingRef;
};

struct FibexCoding {
  std::string strId;
  std::string strCodedType;
  int nBitLength = 0;
  std::string strUnitRef;
  std::string strLowerLimit;
  std::string strUpperLimit;
  int nValueCount = 0;
  std::string strOffset;  // first V
  std::string strFactor;  // second and later V
};

struct FibexUnit {
  std::string strId;
  std::string strDisplayName;
};

// One signal of a signal list. A signal carried in several frames has one entry per frame
// (and per bus the frame is triggered on); one that no triggered frame carries has one
// entry that is not decodable.
struct FibexSignalEntry {
  int nClusterIndex = -1;  // cluster of the frame triggering
  int nSlotId = -1;        // FlexRay slots
  int nSecondSlotId = -1;
  int nIdentifier = -1;      // frame identifier (CAN)
  int nPduBitPosition = -1;  // FIBEX 2: PDU position x 8; FIBEX 3: the PDU's bit in its frame
  int nBaseCycle = 0;        // FlexRay cycle filter
  int nCycleRepetition = 0;
  std::string strShortName;
  std::string strLongName;
  std::string strDescription;
  std::string strUnit;  // display name of the coding's unit
  std::string strLowerLimit;
  std::string strUpperLimit;
  int nByteLength = -1;  // of the frame (FIBEX 2) or PDU (FIBEX 3)
  int nBitPosition = -1;
  int nBitLength = -1;
  bool bHighLowByteOrder = true;
  std::string strCodedType;  // "A_INT16" ...
  std::string strOffset;
  std::string strFactor;
  // A triggered frame carries it, its coding has a bit length and its position is known.
  bool bDecodable = false;
};

class CFibexDatabase : public CXmlReader {
public:
  CFibexDatabase();

  // Empties the model before a parse; the version and the current cluster and channel
  // records keep their values.
  void Reset() override;
  void OnStartElement(const char* prefix, const char* name,
                      const XmlAttribute* attributes) override;
  void OnText(const char* text) override;
  void OnEndElement(const char* prefix, const char* name) override;

  // The short names of the clusters that carry signals, in cluster order; their number.
  int GetClusterNames(std::vector<std::string>& names);
  // 0 for an unknown cluster or a version below 200.
  int GetClusterSignalCount(const std::string& cluster);
  // Appends the cluster's signals to the signal list; the number of entries in the list
  // (0 without touching it for an unknown cluster or a version below 200).
  int BuildSignalList(const std::string& cluster);

  const std::vector<FibexSignalEntry>& GetSignalList() const { return m_SignalList; }
  int GetVersion() const { return m_nVersion; }
  // What the parse met that the document should not hold (a third slot ID), one line of
  // text; empty when nothing.
  const std::string& GetWarning() const { return m_strWarning; }

  const std::vector<FibexCluster>& GetClusters() const { return m_Clusters; }
  const std::vector<FibexChannel>& GetChannels() const { return m_Channels; }
  const std::vector<FibexFrame>& GetFrames() const { return m_Frames; }
  const std::vector<FibexPdu>& GetPdus() const { return m_Pdus; }
  const std::vector<FibexFrameTriggering>& GetFrameTriggerings() const { return m_Triggerings; }
  const std::vector<FibexSignal>& GetSignals() const { return m_Signals; }
  const std::vector<FibexCoding>& GetCodings() const { return m_Codings; }
  const std::vector<FibexUnit>& GetUnits() const { return m_Units; }

  // Where a signal is found: the frame (FIBEX 2) or PDU (FIBEX 3) and its instance, the
  // frame and PDU instance carrying the PDU (FIBEX 3), and the triggering (-1 none).
  struct Placement {
    int nContainer = -1;
    int nInstance = -1;
    int nFrame = -1;
    int nPduInstance = -1;
    int nTriggering = -1;
  };

  enum Event { evStart = 0, evEnd = 1, evText = 2 };

protected:
  // One event through the element table of the version (the prefix plays no part).
  void Dispatch(int event, const char* prefix, const char* name, const XmlAttribute* attributes,
                const char* text);

private:
  void Handle(int handler, int event, const XmlAttribute* attributes, const char* text);
  void ClearCurrent();

  // The indexes by ID and each signal's placements, built once after a parse.
  void Index();
  void PlaceFibex2(int signal);
  void PlaceFibex3(int signal);
  // The fields of the signal's codings and unit.
  void TakeCoding(const FibexSignal& s, FibexSignalEntry& e) const;
  void TakeTriggering(int triggering, FibexSignalEntry& e) const;
  int FindCluster(const std::string& name) const;

  std::vector<int> m_Stack;  // states; the start state 2 at the bottom
  int m_nVersion = 200;

  FibexCluster m_Cluster;
  std::vector<FibexCluster> m_Clusters;
  FibexChannel m_Channel;
  std::vector<FibexChannel> m_Channels;
  FibexFrame m_Frame;
  std::vector<FibexFrame> m_Frames;
  FibexPdu m_Pdu;
  std::vector<FibexPdu> m_Pdus;
  FibexFrameTriggering m_Triggering;
  std::vector<FibexFrameTriggering> m_Triggerings;
  FibexSignalInstance m_SignalInstance;
  FibexPduInstance m_PduInstance;
  FibexSignal m_Signal;
  std::vector<FibexSignal> m_Signals;
  FibexCoding m_Coding;
  std::vector<FibexCoding> m_Codings;
  std::string m_strUnitId;
  std::string m_strUnitName;
  std::vector<FibexUnit> m_Units;
  std::vector<FibexSignalEntry> m_SignalList;
  int m_nSlotCount = 0;
  std::string m_strWarning;

  bool m_bIndexed = false;
  using IdMap = std::unordered_map<std::string_view, std::vector<int>>;
  IdMap m_CodingsById;                                    // every coding of an ID, in order
  std::unordered_map<std::string_view, int> m_UnitsById;  // the first unit of an ID
  IdMap m_TriggeringsByRef;                               // triggerings by frame reference
  // Signal instances by signal reference: (container, instance) pairs, the first of each
  // frame (FIBEX 2) or PDU (FIBEX 3).
  std::unordered_map<std::string_view, std::vector<std::pair<int, int>>> m_InstancesByRef;
  // PDU instances by PDU reference: (frame, instance) pairs.
  std::unordered_map<std::string_view, std::vector<std::pair<int, int>>> m_PduInstancesByRef;
  // Per signal: its placements (FIBEX 2: the first of each cluster; FIBEX 3: those of the
  // first PDU carried in a triggered frame, or one without triggering).
  std::vector<std::vector<Placement>> m_Placements;
  std::vector<int> m_ClusterCounts;  // FIBEX 2: signals per cluster
};
