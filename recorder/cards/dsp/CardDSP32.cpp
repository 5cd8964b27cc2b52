/*
 * Adds 32-bit counters to the DSP card by giving its base a wider layout and converting counts of
 * two words. PrepareChannels enters the rows in table order and sets provisional counter gains
 * from the current plug-in integer. During a start drv_init may change that integer, so
 * AfterPluginInit computes the same gains again. WriteHeader then describes each header channel
 * from its table row and the acquisition channel it maps to.
 */
#include "CardDSP32.h"

#include <cmath>

#include "CardsStrings.h"
#include "NotifyCode.h"
#include "TextUtil.h"

namespace {

double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

}  // namespace

// The five 32-bit counters take rows 37 to 41, which moves the digital rows up to 42.
CCardDSP32::CCardDSP32() : CCardDSP(Layout{86, "tvdspz32.dsp", kFirstCounter32, 42}) {}

// ---- table ---------------------------------------------------------------------------------

void CCardDSP32::FillSwitchedOn(CChanDef& d, int module, int channel) {
  // These names are the same in both languages.
  switch (module) {
    case 0:
      d.strName = FormatC("Analogkanal %d", channel);
      d.strUnit = "Volt";
      d.strVon = FormatC("%5.2f", m_dRangeLow);
      d.strBis = FormatC("%5.2f", m_dRangeHigh);
      break;
    case 1:
      d.strName = FormatC("16Bit Z\xE4hlerkanal %d", channel - kFirstCounter);
      d.strZMode = "0 - 0.013107sec";
      d.strZaehne = "1";
      break;
    // The upper limit is the largest 32-bit count at 20 ns: 4,294,967,295 x 2e-8 s = 85.8993459 s.
    // The mode text has to equal its entry in kCounterModes32, or the preparation refuses the row.
    case 2:
      d.strName = FormatC("32Bit Z\xE4hlerkanal %d", channel - kFirstCounter32);
      d.strUnit = "sec";
      d.strVon = "0";
      d.strBis = "85.89934590";
      d.strZaehne = "1";
      d.strZMode = "0 - 85.89934590sec";
      break;
    default:
      d.strName = FormatC("Digitalkanal %d", channel - FirstDigitalRow());
      d.strUnit = "sec";
      break;
  }
}

// ---- preparation ---------------------------------------------------------------------------

bool CCardDSP32::SetCounter32(int e, CChanDef& d) {
  AcqChannel& c = g_Acq.Chan[e];
  const double g0 = CountUnit();
  const double teeth = Number(d.strZaehne);
  c.Offset = 0.0;
  c.SubKind = 0;
  switch (ModeNumber(kCounterModes32, d.strZMode)) {
    case 1:
      // Counts of the period, read as the frequency kinds read them (both halves
      // + 0x8000): linear, seconds = count x g0.
      c.Kind = 3;
      c.SubKind = kSubKindOffsetHalves;
      c.Unsigned = 1;
      // With a plug-in integer of 1, g0 is 20 ns, so a count of 50,000,000 is 1 second. The number
      // of teeth plays no part in this mode.
      c.Gain = g0;
      d.strUnit = "sec";
      return true;
    case 2:
      c.Kind = 2;
      // The gain is a time in seconds: 60 teeth at 20 ns give 1.2e-6. The revolutions mode divides
      // the same product by 60, giving 2e-8.
      c.Gain = teeth * g0;
      d.strUnit = "Hz";
      return true;
    case 3:
      c.Kind = 2;
      c.Gain = teeth * g0 / 60.0;
      d.strUnit = "UPM";
      return true;
    default: return false;
  }
}

bool CCardDSP32::PrepareChannels(int& count, std::string& message, bool start) {
  ResetAcquisition();
  for (int r = 0; r < FirstDigitalRow(); ++r) {
    CChanDef& d = *GetChanDef(r);
    if (!d.bEin) continue;
    if (r < kAnalogRows) {
      if (!AddVoltageChannel16(r, message)) return false;
    } else if (r < kFirstCounter32) {
      if (!AddCounter16(r, message)) return false;
    } else {
      // A mode outside the list has no conversion, and its two words would be read as
      // one: refused.
      if (ModeNumber(kCounterModes32, d.strZMode) == 0) {
        message = UnknownModeText(d, r);
        return false;
      }
      // Takes two words per value, where a 16-bit counter takes one.
      const int e = AddAcquisitionChannel(r, QZ_CHAN_COUNTER, 2);
      if (e < 0) {
        message = TooManyChannelsText();
        return false;
      }
      // The result needs no test, as the mode was found in the list just above.
      SetCounter32(e, d);
    }
  }
  return CompletePreparation(count, message, start);
}

void CCardDSP32::AfterPluginInit() {
  for (int e = 0; e < g_Acq.nAcqChannels; ++e) {
    const int r = m_ChanInfo[e].nSourceRow;
    // Both tests matter: the row range leaves out the 16-bit counters, which are of the same kind
    // but do not depend on the plug-in's integer. If drv_init sets it to 5, g0 becomes 100 ns and
    // these gains grow fivefold.
    if (r >= kFirstCounter32 && r < FirstDigitalRow() && m_ChanInfo[e].nKind == QZ_CHAN_COUNTER)
      SetCounter32(e, *GetChanDef(r));
  }
}

// ---- start and set-up ----------------------------------------------------------------------

bool CCardDSP32::LoadDriver() { return BindStart(); }

bool CCardDSP32::Start() {
  return StartSequence([this] {
    InitPlugin(g_Acq.nAcqChannels);
    AfterPluginInit();
    return true;
  });
}

bool CCardDSP32::SetupHardware() {
  // The plug-in is loaded only as a trial and released again at once; the set-up returns true even
  // if loading fails.
  SetupDriver();
  // A missing plug-in is reported during the set-up already.
  if (LoadDriver()) UnloadDriver();
  return true;
}

// ---- data header ---------------------------------------------------------------------------

void CCardDSP32::WriteHeader() {
  StartHeader(false);
  std::string& h = m_strHeader;
  // Read once, so that all channels of the header are described with the same number of frames.
  const std::int64_t frames = m_nFramesWritten.load();
  for (int k = 0; k < m_nHeaderChannels && k < kMaxAcqChannels; ++k) {
    const int c = m_HeaderChannels[k];
    const CChanDef* d = GetChanDef(c);
    const int e = HeaderAcqChannel(k);
    if (!d || e < 0 || e >= kMaxAcqChannels) continue;
    const AcqChannel& a = g_Acq.Chan[e];
    h += "beginchannel:\r\n";
    // BlockOffset does not include the lead block, so its size is added. Digital inputs get the
    // same offset, since they map to the same word.
    h += FormatC("channel_offset:%d\r\n", a.BlockOffset + kLeadBlockSize);
    if (c >= FirstDigitalRow()) {
      // The hexadecimal mask picks the input's bit out of the shared word: row 45 is input 3 and
      // gives 0008. Digital inputs get no scale lines.
      h += FormatC("typ:digital16.%04x\r\n", 1u << (c - FirstDigitalRow()));
    } else {
      // A 32-bit counter names the type its values are stored with.
      if (c >= kFirstCounter32) h += std::string("typ:") + StoredSampleType(a) + "\r\n";
      AppendScaleLines(h, a, *d);
    }
    h += FormatC("org:Block%d\r\n", a.ValuesPerBlock);
    AppendNameLines(h, *d);
    h += FormatC("pchan:%d\r\n", c);
    AppendRangeLines(h, c, *d);
    AppendClockLines(h, a, frames);
    h += "endchannel:\r\n";
  }
}
