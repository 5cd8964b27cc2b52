// The FlexRay card's data-file header: the general lines, the device, the comment with
// its time markers (CCard::AppendCommentLines), one block per recorded channel with its
// bus-signal definition.
#include <cstring>
#include <string>

#include "CardFLX.h"
#include "TextUtil.h"

// Builds the data-file header text in m_strHeader: the general lines up to "endheader:", then one
// "beginchannel:" to "endchannel:" block per recorded channel. Scaling and block layout come from
// the acquisition channel, names and ranges from the channel definition. The frame count must be
// in m_nFramesWritten beforehand, as StopOnDataLoss does before it calls this and closes the file.
void CCardFLX::WriteHeader() {
  BeginHeader(true, true);
  std::string& h = m_strHeader;
  h += "$MDevice:QZCANFlx\r\n";
  WriteVersionLine(h);
  AppendCommentLines(h);
  h += "endheader:\r\n";

  const char* fileType = m_b32BitHeader ? "int32" : "int16";
  // Read once, so that all channel blocks describe the same number of frames.
  const std::int64_t frames = m_nFramesWritten.load();
  // The index i pairs m_HeaderChannels with g_Acq.Chan; a channel skipped for want of a definition
  // does not shift the later pairs.
  for (int i = 0; i < m_nHeaderChannels && i < kMaxAcqChannels; ++i) {
    const int ch = m_HeaderChannels[i];
    const CChanDef* d = GetChanDef(ch);
    if (!d) continue;
    const AcqChannel& c = g_Acq.Chan[i];
    h += "beginchannel:\r\n";
    h += FormatC("channel_offset:%d\r\n", c.BlockOffset + kLeadBlockSize);
    // Without GPS the first GPS channel is kNoGps (1000000), above every record number, so all
    // channels take this branch.
    if (ch < m_nFirstGpsChannel) {
      // 32-bit and unsigned channels say so: the reader takes a channel without its own
      // type by the file's.
      const char* type = StoredSampleType(c);
      if (std::strcmp(type, fileType) != 0) h += std::string("typ:") + type + "\r\n";
      h += FormatC("ampli:%.12g\r\n", c.Gain);
      h += FormatC("offset:%.12g\r\n", c.Offset);
      h += "ylow:" + HeaderValue(d->strVon) + "\r\n";
      h += "yhigh:" + HeaderValue(d->strBis) + "\r\n";
      h += FormatC("org:Block%d\r\n", c.ValuesPerBlock);
      AppendNameLines(h, *d);
      h += FormatC("pchan:%d\r\n", ch);
      h += "$Pol.:" + HeaderValue(d->strPol) + "\r\n";
      h += "$W38Label:" + HeaderValue(d->strLabel) + "\r\n";
      h += "$von Ue1:" + HeaderValue(d->strVonUe) + "\r\n";
      h += "$bis Ue2:" + HeaderValue(d->strBisUe) + "\r\n";
      h += "$von Phys.:" + HeaderValue(d->strVon) + "\r\n";
      h += "$bis Phys.:" + HeaderValue(d->strBis) + "\r\n";
      h += "$Mb.von:" + HeaderValue(d->strRangeLow) + "\r\n";
      h += "$Mb.bis:" + HeaderValue(d->strRangeHigh) + "\r\n";
      h += "$W38CANIdent:" + HeaderValue(d->strCANId) + "\r\n";
      // \xE4 is the single Latin-1 byte of the umlaut; the escape ends at the 'n' because that is
      // no hex digit.
      h += "$W38CANWortl\xE4nge:" + HeaderValue(d->strCANWortLaenge) + "\r\n";
      h += "$W38CANStartBit:" + HeaderValue(d->strCANStartBit) + "\r\n";
      h += "$W38CANFaktor:" + HeaderValue(d->strCANFaktor) + "\r\n";
      h += "$W38CANOffset:" + HeaderValue(d->strCANOffset) + "\r\n";
      h += "$W38CANDlc:" + HeaderValue(d->strCANDatenBytes) + "\r\n";
      h += "$W38CANFormat:" + HeaderValue(d->strCANFormat) + "\r\n";
    } else {
      // Position within the GPS block: with the first GPS channel at 40, channel 41 gives 1, the
      // longitude. Only positions 0 and 1 get a type line and a position key, whose name depends
      // on the GPS scale.
      const int g = ch - m_nFirstGpsChannel;
      const bool degrees = m_Gps.nGPSScale == 1;
      if (g == 0) h += degrees ? "typ:int32\r\nGPSlatDeg:0\r\n" : "typ:int32\r\nGPSlatMinE5:0\r\n";
      if (g == 1)
        h += degrees ? "typ:int32\r\nGPSlongDeg:0\r\n" : "typ:int32\r\nGPSlongMinE5:0\r\n";
      h += FormatC("ampli:%.12g\r\n", c.Gain);
      h += FormatC("offset:%.12g\r\n", c.Offset);
      h += "ylow:" + HeaderValue(d->strRangeLow) + "\r\n";
      h += "yhigh:" + HeaderValue(d->strRangeHigh) + "\r\n";
      h += FormatC("org:Block%d\r\n", c.ValuesPerBlock);
      AppendNameLines(h, *d);
      h += FormatC("pchan:%d\r\n", ch);
    }
    AppendClockLines(h, c, frames);
    h += "endchannel:\r\n";
  }
}
