/*
 * Turns the element events of a FIBEX document into records and these into flat signal rows.
 * Dispatch keeps a stack of states, finds each event's rule in one of two element tables and calls
 * Handle, which fills a pending record and stores it when its element ends. Index then joins the
 * records by their ids and places each signal in its frames, PDUs and triggerings; BuildSignalList
 * writes the rows from these placements. The root's version chooses the table and the kind of
 * placement, and any further event makes the index stale.
 */
#include "FibexDatabase.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// What a rule does with its element's events.
enum FibexHandler : unsigned char {
  // For elements that only lead to their children: the state changes, but no record does.
  hNone,
  hFibex,
  hCluster,
  hClusterShortName,
  hClusterProtocol,
  hChannelRef,
  hChannel,
  hChannelShortName,
  hTriggering,
  hSlotId,
  hPduPosition,
  hBaseCycle,
  hCycleRepetition,
  hIdentifierValue,
  hFrameRef,
  hPdu,
  hPduByteLength,
  hPduSignalInstance,
  hInstanceBitPosition,
  hInstanceByteOrder,
  hInstanceSignalRef,
  hFrame,
  hPduInstance,
  hPduRef,
  hPduInstanceBitPosition,
  hFrameByteLength,
  hFrameSignalInstance,
  hSignal,
  hSignalShortName,
  hSignalLongName,
  hSignalDesc,
  hCodingRef,
  hCoding,
  hCodedType,
  hBitLength,
  hUnitRef,
  hLowerLimit,
  hUpperLimit,
  hV,
  hUnit,
  hDisplayName,
};

// In state parent, a start tag called name runs handler and leads to state child. With {18,
// "SLOT-ID", 19, kAB, hSlotId}, a SLOT-ID met in state 18 runs hSlotId, and its text then arrives
// in state 19.
struct FibexElementRule {
  int parent;
  const char* name;
  int child;
  unsigned char tables;  // kA, kB or both
  unsigned char handler;
};

// Bits, so that one rule can stand in both tables. In table A a frame holds its signal instances
// itself; in table B it holds PDU instances, and the PDUs hold the signal instances.
constexpr unsigned char kA = 1, kB = 2, kAB = 3;
// Lies above every state the rules use (the highest is 74) and also sizes the lookup arrays, so a
// new state needs a number below it.
constexpr int kEndState = 75;  // parent state of the rule that ends a table
constexpr int kStartState = 2;
// No rule has this state as its parent, so whatever is nested in an unknown element lands here
// too, until the end tags have popped it all off again.
constexpr int kIgnoreState = 1;

// Both element tables in their order: a rule marked kA or kB stands in that table only. The
// first rule that matches wins, so where two rules share a child state the one listed first
// receives its text events (DESC before CODING-REF; in table B the channel's SHORT-NAME
// before FRAME-TRIGGERINGS).
constexpr FibexElementRule kRules[] = {
    {2, "FIBEX", 3, kAB, hFibex},
    {3, "ELEMENTS", 4, kAB, hNone},
    {4, "CLUSTERS", 5, kAB, hNone},
    {5, "CLUSTER", 6, kAB, hCluster},
    {6, "SHORT-NAME", 10, kAB, hClusterShortName},
    {6, "PROTOCOL", 9, kAB, hClusterProtocol},
    {6, "CHANNEL-REFS", 11, kAB, hNone},
    {11, "CHANNEL-REF", 12, kAB, hChannelRef},
    {4, "CHANNELS", 13, kAB, hNone},
    {13, "CHANNEL", 14, kA, hChannel},
    {13, "CHANNEL", 14, kB, hNone},
    {14, "SHORT-NAME", 15, kB, hChannelShortName},
    {14, "FRAME-TRIGGERINGS", 15, kAB, hNone},
    {15, "FRAME-TRIGGERING", 16, kAB, hTriggering},
    {16, "TIMINGS", 17, kAB, hNone},
    {17, "ABSOLUTELY-SCHEDULED-TIMING", 18, kAB, hNone},
    {18, "SLOT-ID", 19, kAB, hSlotId},
    {18, "MANUFACTURER-EXTENSION", 22, kA, hNone},
    {22, "PDU-POSITION", 23, kA, hPduPosition},
    {18, "BASE-CYCLE", 20, kAB, hBaseCycle},
    {18, "CYCLE-REPETITION", 21, kAB, hCycleRepetition},
    {16, "IDENTIFIER", 24, kAB, hNone},
    {24, "IDENTIFIER-VALUE", 25, kAB, hIdentifierValue},
    {16, "FRAME-REF", 26, kAB, hFrameRef},
    {4, "PDUS", 39, kB, hNone},
    {39, "PDU", 40, kB, hPdu},
    {40, "BYTE-LENGTH", 41, kB, hPduByteLength},
    {40, "SIGNAL-INSTANCES", 42, kB, hNone},
    {42, "SIGNAL-INSTANCE", 43, kB, hPduSignalInstance},
    {43, "BIT-POSITION", 44, kB, hInstanceBitPosition},
    {43, "IS-HIGH-LOW-BYTE-ORDER", 45, kB, hInstanceByteOrder},
    {43, "SIGNAL-REF", 46, kB, hInstanceSignalRef},
    {4, "FRAMES", 27, kAB, hNone},
    {27, "FRAME", 28, kAB, hFrame},
    {28, "PDU-INSTANCES", 35, kB, hNone},
    {35, "PDU-INSTANCE", 36, kB, hPduInstance},
    {36, "PDU-REF", 37, kB, hPduRef},
    {36, "BIT-POSITION", 38, kB, hPduInstanceBitPosition},
    {28, "BYTE-LENGTH", 29, kA, hFrameByteLength},
    {28, "SIGNAL-INSTANCES", 30, kA, hNone},
    {30, "SIGNAL-INSTANCE", 31, kA, hFrameSignalInstance},
    {31, "BIT-POSITION", 32, kA, hInstanceBitPosition},
    {31, "IS-HIGH-LOW-BYTE-ORDER", 33, kA, hInstanceByteOrder},
    {31, "SIGNAL-REF", 34, kA, hInstanceSignalRef},
    {4, "SIGNALS", 47, kAB, hNone},
    {47, "SIGNAL", 48, kAB, hSignal},
    {48, "SHORT-NAME", 49, kAB, hSignalShortName},
    {48, "LONG-NAME", 50, kAB, hSignalLongName},
    {48, "DESC", 51, kAB, hSignalDesc},
    {48, "CODING-REF", 51, kAB, hCodingRef},
    {3, "PROCESSING-INFORMATION", 53, kAB, hNone},
    {53, "CODINGS", 54, kAB, hNone},
    {54, "CODING", 55, kAB, hCoding},
    {55, "CODED-TYPE", 56, kAB, hCodedType},
    {56, "BIT-LENGTH", 57, kAB, hBitLength},
    {55, "COMPU-METHODS", 58, kAB, hNone},
    {58, "COMPU-METHOD", 59, kAB, hNone},
    {59, "UNIT-REF", 60, kAB, hUnitRef},
    {59, "PHYS-CONSTRS", 61, kAB, hNone},
    {61, "SCALE-CONSTR", 62, kAB, hNone},
    {62, "LOWER-LIMIT", 63, kAB, hLowerLimit},
    {62, "UPPER-LIMIT", 64, kAB, hUpperLimit},
    {59, "COMPU-INTERNAL-TO-PHYS", 65, kAB, hNone},
    {65, "COMPU-SCALES", 66, kAB, hNone},
    {66, "COMPU-SCALE", 67, kAB, hNone},
    {67, "COMPU-RATIONAL-COEFFS", 68, kAB, hNone},
    {68, "COMPU-NUMERATOR", 69, kAB, hNone},
    {69, "V", 70, kAB, hV},
    {53, "UNIT-SPEC", 71, kAB, hNone},
    {71, "UNITS", 72, kAB, hNone},
    {72, "UNIT", 73, kAB, hUnit},
    {73, "DISPLAY-NAME", 74, kAB, hDisplayName},
    {kEndState, "", 0, kAB, hNone},
};

// One table with the rules of each parent state and of each child state in table order,
// so that an event looks only at the rules that can match it.
struct ElementTable {
  std::vector<FibexElementRule> rules;
  std::vector<int> byParent[kEndState + 1];
  std::vector<int> byChild[kEndState + 1];

  // Expects a single bit, kA or kB. Since the rules are copied, the lookup lists hold positions in
  // this table's own rules, not in kRules.
  explicit ElementTable(unsigned char which) {
    for (const FibexElementRule& r : kRules) {
      if (!(r.tables & which)) continue;
      rules.push_back(r);
      // The end rule is stored but gets no lookup entry, so no event can match it.
      if (r.parent == kEndState) break;
      const int i = static_cast<int>(rules.size()) - 1;
      byParent[r.parent].push_back(i);
      byChild[r.child].push_back(i);
    }
  }
};

// Built on the first call and shared by all databases from then on; the const reference keeps it
// unchanged.
const ElementTable& TableA() {
  static const ElementTable t(kA);
  return t;
}
const ElementTable& TableB() {
  static const ElementTable t(kB);
  return t;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The decimal number at the start of a text (leading blanks skipped), up to the first
// character that is not a digit; 0 when there is none, INT_MAX beyond it. *end is behind
// the digits.
int ReadInt(const char* text, const char** end = nullptr) {
  const char* p = text ? text : "";
  while (IsBlank(*p)) ++p;
  long long v = 0;
  // Once v has reached INT_MAX it stops growing, but the remaining digits are still passed over,
  // so that *end lies behind the whole number. The largest value v can take is 21474836469, which
  // long long holds.
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v < INT_MAX) v = v * 10 + (*p - '0');
  if (end) *end = p;
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

int SaturatedProduct(int a, int b) {
  // Widened before the multiplication, since the int product could overflow: INT_MAX times 8 comes
  // back as INT_MAX.
  const long long v = static_cast<long long>(a) * b;
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// "2.0.1" is 201: three numbers, each begun one character after the end of the one before.
int ReadVersion(const char* value) {
  const char* p = value;
  long long v = 0;
  for (int weight : {100, 10, 1}) {
    const char* end = p;
    v += static_cast<long long>(ReadInt(p, &end)) * weight;
    // Steps over one separator, whatever character it is, but not past the closing zero. Missing
    // parts therefore count as 0: "3.1" gives 300 + 10 + 0 = 310.
    p = *end ? end + 1 : end;
  }
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// Ids and references are taken from the attribute that stands first, whatever its name. An element
// without attributes gives an empty string.
const char* FirstValue(const XmlAttribute* attributes) {
  return attributes && attributes[0].name ? attributes[0].value : "";
}

// The bus a triggering names: a FlexRay slot, a CAN identifier, or neither.
int TriggeringKind(const FibexFrameTriggering& t) {
  // Negative means not set, so slot 0 counts as a slot. A triggering with both a slot and an
  // identifier counts as FlexRay.
  if (t.nSlotId >= 0 || t.nSecondSlotId >= 0) return 1;
  return t.nIdentifier >= 0 ? 2 : 0;
}

}  // namespace

// Dispatch reads the top of the stack without checking for an empty one, so the start state has to
// lie at the bottom from the beginning.
CFibexDatabase::CFibexDatabase() { m_Stack.push_back(kStartState); }

void CFibexDatabase::Reset() {
  m_Stack.assign(1, kStartState);
  m_Clusters.clear();
  m_Frames.clear();
  m_Pdus.clear();
  m_Triggerings.clear();
  m_Signals.clear();
  m_Codings.clear();
  m_Units.clear();
  m_SignalList.clear();
  m_strWarning.clear();
  ClearCurrent();
  m_bIndexed = false;
}

// Handle fills these pending records piece by piece. Without this, values left by a document that
// broke off would show up in the first records of the next one.
void CFibexDatabase::ClearCurrent() {
  m_Frame = FibexFrame();
  m_Pdu = FibexPdu();
  m_Triggering = FibexFrameTriggering();
  m_SignalInstance = FibexSignalInstance();
  m_PduInstance = FibexPduInstance();
  m_Signal = FibexSignal();
  m_Coding = FibexCoding();
  m_strUnitId.clear();
  m_strUnitName.clear();
  m_nSlotCount = 0;
}

void CFibexDatabase::OnStartElement(const char* prefix, const char* name,
                                    const XmlAttribute* attributes) {
  Dispatch(evStart, prefix, name, attributes, nullptr);
}

void CFibexDatabase::OnText(const char* text) { Dispatch(evText, "", "", nullptr, text); }

void CFibexDatabase::OnEndElement(const char* prefix, const char* name) {
  Dispatch(evEnd, prefix, name, nullptr, nullptr);
}

void CFibexDatabase::Dispatch(int event, const char*, const char* name,
                              const XmlAttribute* attributes, const char* text) {
  // The index refers to the records by position and an event may add some, so the next query that
  // needs it has to build it again.
  m_bIndexed = false;
  // Chosen anew for each event. The root itself is read with the version set before it, which
  // works because its rule is the same in both tables; its VERSION then decides for the events
  // that follow. 201 takes table A, 310 takes table B.
  const ElementTable& table = m_nVersion >= 200 && m_nVersion <= 299 ? TableA() : TableB();
  const int state = m_Stack.back();
  const bool known = state >= 0 && state <= kEndState;
  switch (event) {
    case evStart: {
      int child = kIgnoreState;
      if (known)
        for (int i : table.byParent[state]) {
          const FibexElementRule& r = table.rules[static_cast<std::size_t>(i)];
          if (std::strcmp(r.name, name) != 0) continue;
          Handle(r.handler, evStart, attributes, text);
          if (r.child != 0) child = r.child;
          break;
        }
      // Unknown elements are pushed as well, so that every start tag has an entry for its end tag
      // to pop.
      m_Stack.push_back(child);
      return;
    }
    case evEnd:
      if (known)
        for (int i : table.byChild[state]) {
          const FibexElementRule& r = table.rules[static_cast<std::size_t>(i)];
          if (std::strcmp(r.name, name) != 0) continue;
          Handle(r.handler, evEnd, attributes, text);
          break;
        }
      // The start state stays even when there are more end tags than start tags.
      if (m_Stack.size() > 1) m_Stack.pop_back();
      return;
    case evText:
      if (known && !table.byChild[state].empty()) {
        const FibexElementRule& r =
            table.rules[static_cast<std::size_t>(table.byChild[state].front())];
        Handle(r.handler, evText, attributes, text ? text : "");
      }
      return;
    default: return;
  }
}

// In general, start events bring ids and references from the attributes, text events bring the
// values, and end events store the finished record. The plain text fields are assigned, not
// appended to, so if an element's text came in several events, the last one would stay.
void CFibexDatabase::Handle(int handler, int event, const XmlAttribute* attributes,
                            const char* text) {
  const bool start = event == evStart, end = event == evEnd, isText = event == evText;
  switch (handler) {
    case hNone: return;
    case hFibex:
      if (start)
        for (const XmlAttribute* a = attributes; a && a->name; ++a)
          if (std::strcmp(a->name, "VERSION") == 0) m_nVersion = ReadVersion(a->value);
      return;
    case hCluster:
      if (end) {
        // The record goes on to the next cluster (a cluster without a name or protocol
        // has the previous one's), its references do not.
        m_Clusters.push_back(m_Cluster);
        m_Cluster.channelRefs.clear();
      }
      return;
    case hClusterShortName:
      if (isText) m_Cluster.strShortName = text;
      return;
    case hClusterProtocol:
      if (isText) m_Cluster.strProtocol = text;
      return;
    case hChannelRef:
      if (start) m_Cluster.channelRefs.emplace_back(FirstValue(attributes));
      return;
    case hChannel:
      if (start) {
        m_Channel.strId = FirstValue(attributes);
        // Only the clusters stored so far are searched, so CLUSTERS must come before CHANNELS in
        // the document. The first cluster that refers to this channel wins; -1 stays when none
        // does.
        m_Channel.nClusterIndex = -1;
        for (std::size_t k = 0; k < m_Clusters.size() && m_Channel.nClusterIndex < 0; ++k)
          for (const std::string& ref : m_Clusters[k].channelRefs)
            if (ref == m_Channel.strId) {
              m_Channel.nClusterIndex = static_cast<int>(k);
              break;
            }
      } else if (end) {
        m_Channels.push_back(m_Channel);
      }
      return;
    case hChannelShortName:
      if (end) {
        m_Triggerings.push_back(m_Triggering);
        m_Triggering = FibexFrameTriggering();
      }
      return;
    case hTriggering:
      if (end) {
        // A triggering does not name its cluster; it takes the one held in m_Channel. The new
        // record and the zeroed slot count keep this triggering's values out of the next one.
        m_Triggering.nClusterIndex = m_Channel.nClusterIndex;
        m_Triggerings.push_back(std::move(m_Triggering));
        m_Triggering = FibexFrameTriggering();
        m_nSlotCount = 0;
      }
      return;
    case hSlotId:
      if (!isText) return;
      // The first text is the slot, the second the second slot; further ones are dropped and only
      // give a warning, of which the first is kept. Slots 5, 9 and 12 leave 5 and 9 in the record
      // and a message that begins "SlotID: 5,9".
      if (m_nSlotCount == 0) {
        m_Triggering.nSlotId = ReadInt(text);
      } else if (m_nSlotCount == 1) {
        m_Triggering.nSecondSlotId = ReadInt(text);
      } else if (m_strWarning.empty()) {
        char line[96];
        std::snprintf(line, sizeof line, "SlotID: %d,%d  Mehr SlotId'S sind nicht erlaubt",
                      m_Triggering.nSlotId, m_Triggering.nSecondSlotId);
        m_strWarning = line;
      }
      if (m_nSlotCount < 2) ++m_nSlotCount;
      return;
    case hPduPosition:
      // The value is multiplied by 8 to become a bit position: 6 is stored as 48.
      if (isText) m_Triggering.nPduBitPosition = SaturatedProduct(ReadInt(text), 8);
      return;
    case hBaseCycle:
      if (isText) m_Triggering.nBaseCycle = ReadInt(text);
      return;
    case hCycleRepetition:
      if (isText) m_Triggering.nCycleRepetition = ReadInt(text);
      return;
    case hIdentifierValue:
      if (isText) m_Triggering.nIdentifier = ReadInt(text);
      return;
    case hFrameRef:
      if (start) m_Triggering.strFrameRef = FirstValue(attributes);
      return;
    case hPdu:
      if (start) {
        m_Pdu.strId = FirstValue(attributes);
      } else if (end) {
        // A moved-from record has unspecified contents, so it is replaced before the next PDU
        // fills it. Frames, signals and codings are handled the same way.
        m_Pdus.push_back(std::move(m_Pdu));
        m_Pdu = FibexPdu();
      }
      return;
    case hPduByteLength:
      if (isText) m_Pdu.nByteLength = ReadInt(text);
      return;
    // The pending instance stays as it is: an instance without its own position or byte
    // order has the previous one's.
    case hPduSignalInstance:
      if (end) m_Pdu.signalInstances.push_back(m_SignalInstance);
      return;
    case hFrameSignalInstance:
      if (end) m_Frame.signalInstances.push_back(m_SignalInstance);
      return;
    case hInstanceBitPosition:
      if (isText) m_SignalInstance.nBitPosition = ReadInt(text);
      return;
    case hInstanceByteOrder:
      // The comparison is exact: any other spelling, or a blank beside the word, gives false.
      if (isText) m_SignalInstance.bHighLowByteOrder = std::strcmp(text, "true") == 0;
      return;
    case hInstanceSignalRef:
      if (start) m_SignalInstance.strSignalRef = FirstValue(attributes);
      return;
    case hFrame:
      if (start) {
        m_Frame.strId = FirstValue(attributes);
      } else if (end) {
        m_Frames.push_back(std::move(m_Frame));
        m_Frame = FibexFrame();
      }
      return;
    case hPduInstance:
      // Stored as a copy without a reset, so a PDU instance that lacks a BIT-POSITION has the
      // previous one's.
      if (end) m_Frame.pduInstances.push_back(m_PduInstance);
      return;
    case hPduRef:
      if (start) m_PduInstance.strPduRef = FirstValue(attributes);
      return;
    case hPduInstanceBitPosition:
      if (isText) m_PduInstance.nBitPosition = ReadInt(text);
      return;
    case hFrameByteLength:
      if (isText) m_Frame.nByteLength = ReadInt(text);
      return;
    case hSignal:
      if (start) {
        m_Signal.strId = FirstValue(attributes);
      } else if (end) {
        m_Signals.push_back(std::move(m_Signal));
        m_Signal = FibexSignal();
      }
      return;
    case hSignalShortName:
      if (isText) m_Signal.strShortName = text;
      return;
    case hSignalLongName:
      if (isText) m_Signal.strLongName = text;
      return;
    case hSignalDesc:
      if (isText) m_Signal.strDescription = text;
      return;
    case hCodingRef:
      if (start) m_Signal.strCodingRef = FirstValue(attributes);
      return;
    case hCoding:
      if (start) {
        m_Coding.strId = FirstValue(attributes);
        m_Coding.nValueCount = 0;
      } else if (end) {
        m_Codings.push_back(std::move(m_Coding));
        m_Coding = FibexCoding();
      }
      return;
    case hCodedType:
      if (!start) return;
      // Looks at no more than the first ten attributes; without a BASE-DATA-TYPE among them the
      // coded type stays as it is.
      for (int i = 0; attributes && i < 10 && attributes[i].name; ++i)
        if (std::strcmp(attributes[i].name, "BASE-DATA-TYPE") == 0) {
          m_Coding.strCodedType = attributes[i].value;
          break;
        }
      return;
    case hBitLength:
      if (isText) m_Coding.nBitLength = ReadInt(text);
      return;
    case hUnitRef:
      if (start) m_Coding.strUnitRef = FirstValue(attributes);
      return;
    case hLowerLimit:
      if (isText) m_Coding.strLowerLimit = text;
      return;
    case hUpperLimit:
      if (isText) m_Coding.strUpperLimit = text;
      return;
    case hV:
      if (!isText) return;
      // The numerator's first V is the offset, the next the factor: "-40" and then "0.5" give
      // offset -40 and factor 0.5. Any further value overwrites the factor. The count goes by text
      // events and starts again with each CODING.
      if (m_Coding.nValueCount == 0) {
        m_Coding.strOffset = text;
        m_Coding.nValueCount = 1;
      } else {
        m_Coding.strFactor = text;
      }
      return;
    case hUnit:
      if (start) {
        m_strUnitId = FirstValue(attributes);
      } else if (end) {
        // A unit without a DISPLAY-NAME is stored with an empty name; the clearing below keeps a
        // name from passing on to the next unit.
        m_Units.push_back({m_strUnitId, m_strUnitName});
        m_strUnitId.clear();
        m_strUnitName.clear();
      }
      return;
    case hDisplayName:
      if (isText) m_strUnitName = text;
      return;
  }
}

// ---- queries ---------------------------------------------------------------------------

int CFibexDatabase::FindCluster(const std::string& name) const {
  // With several clusters of one name the first is found, so the others cannot be reached by name.
  for (std::size_t k = 0; k < m_Clusters.size(); ++k)
    if (m_Clusters[k].strShortName == name) return static_cast<int>(k);
  return -1;
}

// Builds the lookup maps and the placements once after the last event. The maps come first, as
// PlaceFibex2 and PlaceFibex3 search them for every signal. Maps and placements hold positions in
// the record vectors, so they are valid only while those stay unchanged.
void CFibexDatabase::Index() {
  if (m_bIndexed) return;
  const bool fibex3 = m_nVersion >= 300;
  m_CodingsById.clear();
  for (std::size_t i = 0; i < m_Codings.size(); ++i)
    m_CodingsById[m_Codings[i].strId].push_back(static_cast<int>(i));
  // For units the first of an id counts, since try_emplace leaves an existing entry alone; for
  // codings all are kept, and TakeCoding lets the last one win.
  m_UnitsById.clear();
  for (std::size_t i = 0; i < m_Units.size(); ++i)
    m_UnitsById.try_emplace(m_Units[i].strId, static_cast<int>(i));
  m_TriggeringsByRef.clear();
  for (std::size_t i = 0; i < m_Triggerings.size(); ++i)
    m_TriggeringsByRef[m_Triggerings[i].strFrameRef].push_back(static_cast<int>(i));

  // The first instance of a signal in each frame (FIBEX 2) or PDU (FIBEX 3).
  m_InstancesByRef.clear();
  auto addInstances = [this](int container, const std::vector<FibexSignalInstance>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The containers are visited in rising order, so a look at the last entry is enough to find
      // a repeat. If frame 3 holds a signal as its instances 0 and 2, only (3, 0) is entered.
      auto& found = m_InstancesByRef[list[i].strSignalRef];
      if (found.empty() || found.back().first != container)
        found.emplace_back(container, static_cast<int>(i));
    }
  };
  m_PduInstancesByRef.clear();
  if (fibex3) {
    for (std::size_t p = 0; p < m_Pdus.size(); ++p)
      addInstances(static_cast<int>(p), m_Pdus[p].signalInstances);
    for (std::size_t f = 0; f < m_Frames.size(); ++f)
      for (std::size_t j = 0; j < m_Frames[f].pduInstances.size(); ++j)
        m_PduInstancesByRef[m_Frames[f].pduInstances[j].strPduRef].emplace_back(
            static_cast<int>(f), static_cast<int>(j));
  } else {
    for (std::size_t f = 0; f < m_Frames.size(); ++f)
      addInstances(static_cast<int>(f), m_Frames[f].signalInstances);
  }

  // Both run parallel to their record vectors: entry s belongs to m_Signals[s], entry k to
  // m_Clusters[k]. A signal that is skipped below keeps an empty list. The counts are raised by
  // PlaceFibex2 alone.
  m_Placements.assign(m_Signals.size(), {});
  m_ClusterCounts.assign(m_Clusters.size(), 0);
  for (std::size_t s = 0; s < m_Signals.size(); ++s) {
    // Without a coding the frames are not searched.
    if (m_CodingsById.find(m_Signals[s].strCodingRef) == m_CodingsById.end()) continue;
    if (fibex3)
      PlaceFibex3(static_cast<int>(s));
    else
      PlaceFibex2(static_cast<int>(s));
  }
  m_bIndexed = true;
}

// The signal belongs to every cluster on which a frame carrying it is triggered: in each
// cluster the first such frame, with its last triggering there.
void CFibexDatabase::PlaceFibex2(int signal) {
  auto found = m_InstancesByRef.find(m_Signals[static_cast<std::size_t>(signal)].strId);
  if (found == m_InstancesByRef.end()) return;
  std::vector<Placement>& placed = m_Placements[static_cast<std::size_t>(signal)];
  std::vector<std::pair<int, int>> last;  // cluster, triggering: of the current frame
  for (const auto& [frame, instance] : found->second) {
    auto t = m_TriggeringsByRef.find(m_Frames[static_cast<std::size_t>(frame)].strId);
    if (t == m_TriggeringsByRef.end()) continue;
    last.clear();
    for (int i : t->second) {
      const int cluster = m_Triggerings[static_cast<std::size_t>(i)].nClusterIndex;
      // Leaves out channels that no cluster refers to (-1), and so keeps the index into
      // m_ClusterCounts within range.
      if (cluster < 0 || cluster >= static_cast<int>(m_Clusters.size())) continue;
      bool seen = false;
      // With triggerings 4 (cluster 0), 5 (cluster 1) and 7 (cluster 0) of one frame, last ends up
      // as (0, 7) and (1, 5).
      for (auto& [c, ti] : last)
        if (c == cluster) ti = i, seen = true;
      if (!seen) last.emplace_back(cluster, i);
    }
    for (const auto& [cluster, triggering] : last) {
      bool placedThere = false;
      // An earlier frame may already have placed the signal on this cluster. Skipping it here
      // gives at most one placement for each signal and cluster, which makes the count below a
      // count of signals.
      for (const Placement& p : placed)
        if (m_Triggerings[static_cast<std::size_t>(p.nTriggering)].nClusterIndex == cluster)
          placedThere = true;
      if (placedThere) continue;
      // In FIBEX 2 the container is the frame itself, and there is no PDU instance, hence -1.
      placed.push_back({frame, instance, frame, -1, triggering});
      ++m_ClusterCounts[static_cast<std::size_t>(cluster)];
    }
  }
}

// The first PDU holding the signal that a triggered frame carries gives one placement for
// each frame carrying it and each bus that frame is triggered on (the last triggering of a
// bus wins). Without such a PDU, one placement without triggering: the last PDU holding
// the signal and the last frame carrying it.
void CFibexDatabase::PlaceFibex3(int signal) {
  auto found = m_InstancesByRef.find(m_Signals[static_cast<std::size_t>(signal)].strId);
  if (found == m_InstancesByRef.end()) return;
  std::vector<Placement>& placed = m_Placements[static_cast<std::size_t>(signal)];
  Placement untriggered;
  struct Bus {
    int cluster, kind, triggering;
  };
  std::vector<Bus> buses;
  for (const auto& [pdu, instance] : found->second) {
    // Noted before the search goes on, so that the last PDU seen is at hand if no triggered frame
    // turns up. The triggering of this fallback is never set.
    untriggered.nContainer = pdu;
    untriggered.nInstance = instance;
    auto carriers = m_PduInstancesByRef.find(m_Pdus[static_cast<std::size_t>(pdu)].strId);
    if (carriers == m_PduInstancesByRef.end()) continue;
    const std::vector<std::pair<int, int>>& list = carriers->second;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The frames come in order; a frame carrying the PDU twice counts with its last.
      if (i + 1 < list.size() && list[i + 1].first == list[i].first) continue;
      const auto [frame, pduInstance] = list[i];
      untriggered.nFrame = frame;
      untriggered.nPduInstance = pduInstance;
      auto t = m_TriggeringsByRef.find(m_Frames[static_cast<std::size_t>(frame)].strId);
      if (t == m_TriggeringsByRef.end()) continue;
      buses.clear();
      for (int ti : t->second) {
        const FibexFrameTriggering& tr = m_Triggerings[static_cast<std::size_t>(ti)];
        const int kind = TriggeringKind(tr);
        bool seen = false;
        // A bus is a cluster together with a kind. Triggerings 2 (slot), 3 (identifier) and 6
        // (slot), all on cluster 0, give two buses: the slot one with triggering 6 and the
        // identifier one with 3. The frame then gets two placements.
        for (Bus& b : buses)
          if (b.cluster == tr.nClusterIndex && b.kind == kind) b.triggering = ti, seen = true;
        if (!seen) buses.push_back({tr.nClusterIndex, kind, ti});
      }
      for (const Bus& b : buses)
        placed.push_back({pdu, instance, frame, pduInstance, b.triggering});
    }
    // Later PDUs holding the same signal are not looked at once one has given a placement.
    if (!placed.empty()) return;
  }
  placed.push_back(untriggered);
}

// Fills the fields that do not depend on where the signal is placed. An unknown coding reference
// leaves the entry as it came in.
void CFibexDatabase::TakeCoding(const FibexSignal& s, FibexSignalEntry& e) const {
  auto found = m_CodingsById.find(s.strCodingRef);
  if (found == m_CodingsById.end()) return;
  // Codings of one ID in order: a later one overwrites.
  for (int i : found->second) {
    const FibexCoding& c = m_Codings[static_cast<std::size_t>(i)];
    e.nBitLength = c.nBitLength;
    e.strCodedType = c.strCodedType;
    e.strLowerLimit = c.strLowerLimit;
    e.strUpperLimit = c.strUpperLimit;
    e.strOffset = c.strOffset;
    e.strFactor = c.strFactor;
    // Unlike the other fields, the unit is not overwritten by a coding that names none or an
    // unknown one: with two codings of one id, the second can set the length while the unit of the
    // first stays.
    if (c.strUnitRef.empty()) continue;
    auto unit = m_UnitsById.find(c.strUnitRef);
    if (unit != m_UnitsById.end())
      e.strUnit = m_Units[static_cast<std::size_t>(unit->second)].strDisplayName;
  }
}

// Needs a valid index; callers with a placement that may lack a triggering must test it for >= 0
// first. The PDU's bit position is left out because its source depends on the FIBEX version, so
// BuildSignalList sets it.
void CFibexDatabase::TakeTriggering(int triggering, FibexSignalEntry& e) const {
  const FibexFrameTriggering& t = m_Triggerings[static_cast<std::size_t>(triggering)];
  e.nClusterIndex = t.nClusterIndex;
  e.nSlotId = t.nSlotId;
  e.nSecondSlotId = t.nSecondSlotId;
  e.nIdentifier = t.nIdentifier;
  e.nBaseCycle = t.nBaseCycle;
  e.nCycleRepetition = t.nCycleRepetition;
}

int CFibexDatabase::GetClusterSignalCount(const std::string& cluster) {
  const int k = FindCluster(cluster);
  if (k < 0 || m_nVersion < 200) return 0;
  // From 300 on every signal counts for any known cluster, as placements are not sorted by cluster
  // there. BuildSignalList can add more rows than this number, because a signal triggered on two
  // buses gives two.
  if (m_nVersion >= 300) return static_cast<int>(m_Signals.size());
  Index();
  return m_ClusterCounts[static_cast<std::size_t>(k)];
}

int CFibexDatabase::GetClusterNames(std::vector<std::string>& names) {
  names.clear();
  // Asks by name, so clusters sharing a name are each judged by the count of the first one, and
  // the name can appear more than once.
  for (const FibexCluster& c : m_Clusters)
    if (GetClusterSignalCount(c.strShortName) > 0) names.push_back(c.strShortName);
  return static_cast<int>(names.size());
}

// Adds the rows to those already in m_SignalList and returns the length of the whole list. An
// unknown cluster or a version below 200 adds nothing and gives 0.
int CFibexDatabase::BuildSignalList(const std::string& cluster) {
  const int k = FindCluster(cluster);
  if (k < 0 || m_nVersion < 200) return 0;
  Index();
  const bool fibex3 = m_nVersion >= 300;
  for (std::size_t s = 0; s < m_Signals.size(); ++s) {
    const FibexSignal& sig = m_Signals[s];
    const std::vector<Placement>& placed = m_Placements[s];
    FibexSignalEntry base;
    base.strShortName = sig.strShortName;
    base.strLongName = sig.strLongName;
    base.strDescription = sig.strDescription;
    TakeCoding(sig, base);
    // In FIBEX 3 a signal without a placement still gets a row, with its names and coding only. In
    // FIBEX 2 the loop below has nothing to run over, and the signal is left out.
    if (fibex3 && placed.empty()) {
      m_SignalList.push_back(base);
      continue;
    }
    for (const Placement& p : placed) {
      // Only FIBEX 2 rows are filtered by cluster. The triggering needs no test here, as
      // PlaceFibex2 stores only placements that have one.
      if (!fibex3 && m_Triggerings[static_cast<std::size_t>(p.nTriggering)].nClusterIndex != k)
        continue;
      FibexSignalEntry e = base;
      const FibexSignalInstance* instance;
      if (fibex3) {
        const FibexPdu& pdu = m_Pdus[static_cast<std::size_t>(p.nContainer)];
        e.nByteLength = pdu.nByteLength;
        instance = &pdu.signalInstances[static_cast<std::size_t>(p.nInstance)];
        // The fallback placement may have no frame at all; then nFrame is no valid index either,
        // and the PDU position keeps its initial value.
        if (p.nPduInstance >= 0)
          e.nPduBitPosition = m_Frames[static_cast<std::size_t>(p.nFrame)]
                                  .pduInstances[static_cast<std::size_t>(p.nPduInstance)]
                                  .nBitPosition;
        if (p.nTriggering >= 0) TakeTriggering(p.nTriggering, e);
      } else {
        const FibexFrame& frame = m_Frames[static_cast<std::size_t>(p.nContainer)];
        e.nByteLength = frame.nByteLength;
        instance = &frame.signalInstances[static_cast<std::size_t>(p.nInstance)];
        TakeTriggering(p.nTriggering, e);
        // In FIBEX 2 the PDU position belongs to the triggering, already in bits; in FIBEX 3 it
        // comes from the frame's PDU instance.
        e.nPduBitPosition = m_Triggerings[static_cast<std::size_t>(p.nTriggering)].nPduBitPosition;
      }
      e.nBitPosition = instance->nBitPosition;
      e.bHighLowByteOrder = instance->bHighLowByteOrder;
      // Evaluated last, since it needs the fields set above. A 12-bit signal at bit 4 of a PDU at
      // bit 48, triggered in slot 7, is decodable; without a triggering, or with a bit length of
      // 0, the row is still listed but marked as not decodable.
      e.bDecodable = p.nTriggering >= 0 && e.nBitLength >= 1 && e.nBitPosition >= 0 &&
                     e.nPduBitPosition >= 0 &&
                     (e.nSlotId >= 0 || e.nSecondSlotId >= 0 || e.nIdentifier >= 0);
      m_SignalList.push_back(std::move(e));
    }
  }
  return static_cast<int>(m_SignalList.size());
}
