/* The ZAVaVoz 4 API library "ZavaVoz4API.DLL" (loaded as ch10.so): the 277 entry points
 * the data-file reader binds, in binding order, shared by the binder (recorder/import) and
 * the stand-in (sim/ch10).
 *
 * The reader calls the entry points marked USED, with the types below; every other entry
 * point is bound (the binding fails at the first one missing) and never called: they are
 * OTHER, and the stand-in answers them with 0.
 *
 * Recordings are named by their file name. DatExportInfo makes one current (0, or
 * negative when it cannot be read); the DatCh10Get* queries then describe it: modules
 * from 0, channels from 0 within a module, 2 or 4 bytes per value, the input range in
 * volts, the module's type code as the recorder names it (VozaApi.h; -1 for no module):
 * an "ANH100" (8) or "ANH101" (9) resolves 8 bits, +-127.5 counts over its range, in values
 * of 2 bytes. The annotation is the header text the recorder stored with the recording.
 *
 * Values: DatExportSetChannel names a file for one channel of the current recording
 * (0, or negative for a channel the recording does not hold); DatExportConvertChannels
 * writes each named channel's values there as little-endian signed integers of the
 * module's data width and returns the number of values per channel (negative on a
 * failure, with no file left behind); DatExportDone forgets the named channels.
 */
#ifndef QZ_CH10_API_H
#define QZ_CH10_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface type the reader sets after binding. */
#define QZ_CH10_INTERFACE_TYPE 3
/* Largest annotation the reader takes in. */
#define QZ_CH10_MAX_ANNOTATION_BYTES 129024

/* The pointer types from here on are the second arguments of the USED rows below, so renaming one
   means changing its row as well. They stand in order of use rather than in binding order: the
   module type query comes after the input range here but before the channel query in the table.
   This one takes QZ_CH10_INTERFACE_TYPE, and its row is the first of the list, so a library
   without it fails at the very first lookup. */
typedef int (*QZ_CH10_SETINTERFACETYPE)(int type);        /* DatSetInterfaceType */
/* The signature is the same as that of QZ_CH10_OTHER, and of the other types here that take
   nothing and return int. The compiler therefore cannot notice when two such types, or the
   pointers bound with them, are exchanged; only the name in the table row ties a pointer to its
   meaning. The explicit void matters because the header is also read as C, where empty parentheses
   have long meant unspecified arguments rather than none. */
typedef int (*QZ_CH10_INIT)(void);                        /* DatInit */
/* The choice of the current recording is state inside the library, not a handle given back to the
   caller. Every DatCh10Get* query and every export call after it refers to the recording chosen
   last, so two recordings cannot be described side by side: going back to the first one needs
   another call with its name. Success is 0, so the result must be compared with 0 and not used as
   a truth value, and the queries make sense only after that 0. */
typedef int (*QZ_CH10_EXPORTINFO)(const char* recording); /* DatExportInfo */
/* One call is made per wanted channel, and the names add up until the conversion: for channel 0 of
   modules 0 and 1, two calls with two different paths come before a single
   DatExportConvertChannels. The recording must already be current, since the numbers are looked up
   in it. Module comes first and channel second; both are plain int, so an exchanged pair compiles
   and names another channel, or fails with a negative result when there is no such channel. */
typedef int (*QZ_CH10_EXPORTSETCHANNEL)(int module, int channel,
                                        const char* path);        /* DatExportSetChannel */
/* The result counts values, not bytes: 1,000 values make a file of 2,000 bytes for a module of
   width 2 and 4,000 bytes for one of width 4. It is 64 bits wide because long recordings pass the
   range of int: 51,200 values a second for 12 hours are 2,211,840,000, above 2,147,483,647. Kept
   in an int, such a count would normally turn negative and look like a failure. The table also has
   DatExportConvertChannels64, but the reader's call is the one without the suffix. */
typedef int64_t (*QZ_CH10_EXPORTCONVERTCHANNELS)(void);           /* DatExportConvertChannels */
/* Ends the sequence of DatExportInfo, DatExportSetChannel and DatExportConvertChannels. The named
   channels are held in the library, so they outlast the function that named them; without this
   call they would still be named when the next conversion starts. That makes it necessary on the
   failure path too, for instance when the second of three channels is refused and the first is
   already named. */
typedef int (*QZ_CH10_EXPORTDONE)(void);                          /* DatExportDone */
/* Gives the upper bound for the module argument of the other queries: a result of 3 means modules
   0, 1 and 2. It belongs to the current recording and has to be asked again after each
   DatExportInfo. The table also holds DatGetModuleCount, without "Ch10" in its name, as an entry
   that is never called. Both fit the same pointer type, so a mix-up of the two names would
   compile. */
typedef int (*QZ_CH10_GETMODULECOUNT)(void);                      /* DatCh10GetModuleCount */
/* The bound holds for one module only, so it is asked inside the loop over the modules and not
   once for the recording. With 6 channels in module 0 and 4 in module 1, the valid pairs run from
   0/0 to 0/5 and from 1/0 to 1/3. A pair such as 1/5 is then out of range although 0/5 is valid. */
typedef int (*QZ_CH10_GETMAXCHANNELS)(int module);                /* DatCh10GetMaxChannels */
/* Takes the same pair as DatExportSetChannel, module first, both counted from 0. Here an exchanged
   pair is harder to notice, because 0/1 and 1/0 may both exist and the answer then simply
   describes the other channel. The result is an int because the header has to stay plain C and the
   library may come from another compiler; a C++ bool would not fit that agreement. */
typedef int (*QZ_CH10_GETCHANNELACTIVE)(int module, int channel); /* DatCh10GetChannelActive */
/* There is no module or channel argument, so one rate stands for the whole recording. Since it is
   an integer, the interval between two values must be worked out in floating point: 1 / 51200 in
   integer arithmetic is 0, while 1.0 / 51200 is 0.00001953125. A result of 0 or less has to be
   ruled out before such a division. */
typedef int (*QZ_CH10_GETSAMPLERATE)(void);                       /* DatCh10GetSampleRate */
/* This is the element size for reading the files of DatExportConvertChannels, and it applies to
   all channels of the module. A wrong width gives plausible but false numbers: the bytes 01 00 02
   00 are the two values 1 and 2 at width 2, but the single value 131073 at width 4. The width says
   nothing about the resolution, as the 8-bit modules stored in 2 bytes show, so scaling must not
   be derived from it alone. */
typedef int (*QZ_CH10_GETDATAWIDTH)(int module);                  /* DatCh10GetDataWidth */
/* Together with the full-scale count of the module this turns stored integers into volts: volts =
   count * range / full scale. On a module of type 8 or 9 with a range of 10 V, the count 51 gives
   51 * 10 / 127.5 = 4 V. The range belongs to the channel, so two channels of one module can need
   different factors. It is the only type here that returns a double; calling the function through
   an int pointer type would be undefined behaviour. */
typedef double (*QZ_CH10_GETINPRANGE)(int module, int channel);   /* DatCh10GetInpRange */
/* The code decides the scaling where the data width cannot: a module of type 8 or 9 delivers
   2-byte values like other modules, yet its full scale is 127.5 counts. Taken as ordinary 16-bit
   data with a full scale of 32768, its voltages would come out about 257 times too small. "No
   module" is -1, which is true in a C condition, so the result has to be compared with the codes
   themselves. */
typedef int (*QZ_CH10_GETMODULETYPE)(int module);                 /* DatCh10GetModuleType */
/* Has to be called before DatCh10GetAnnotationData, which takes no length, so this size is what
   the caller's buffer is measured by. The value comes from the recording and needs checking before
   it is used for an allocation: a negative one would become huge when converted to size_t, and one
   above QZ_CH10_MAX_ANNOTATION_BYTES is more than the reader takes in. With 0 there is no text to
   fetch. */
typedef int (*QZ_CH10_GETANNOTATIONDATASIZE)(void);               /* DatCh10GetAnnotationDataSize */
/* The caller owns the buffer and the library fills it; the pointer is not const because it is the
   output. It must hold at least the size reported for the same recording, so no other
   DatExportInfo may come between the two calls, or a longer text could be written into a buffer
   measured for a shorter one. A caller that treats the text as a C string should reserve one more
   byte and set the zero itself. */
typedef int (*QZ_CH10_GETANNOTATIONDATA)(char* buffer);           /* DatCh10GetAnnotationData */
/* Every entry point that the reader binds but never calls. */
typedef int (*QZ_CH10_OTHER)(void);

/* The 277 entry points in binding order: USED(name, type) or OTHER(name). */
#define QZ_CH10_ENTRY_POINTS(USED, OTHER)                           \
  USED(DatSetInterfaceType, QZ_CH10_SETINTERFACETYPE)               \
  OTHER(DatGetInterfaceState)                                       \
  OTHER(DatClrInterfaceState)                                       \
  OTHER(DatPing)                                                    \
  OTHER(DatSetIPAddr)                                               \
  USED(DatInit, QZ_CH10_INIT)                                       \
  OTHER(DatCollectChannelParamBegin)                                \
  OTHER(DatCollectChannelParamEnd)                                  \
  OTHER(DatGetLastError)                                            \
  OTHER(DatLinkModulePresent)                                       \
  OTHER(DatGetModuleCount)                                          \
  OTHER(DatGetMaxChannels)                                          \
  OTHER(DatGetModuleType)                                           \
  OTHER(DatGetModuleName)                                           \
  OTHER(DatGetSerNo)                                                \
  OTHER(DatGetFirmwareRev)                                          \
  OTHER(DatGetDLLVersion)                                           \
  OTHER(DatGetMaxChannelsAnaInput)                                  \
  OTHER(DatGetMaxChannelsAnaOutput)                                 \
  OTHER(DatGetMaxChannelsRPMInput)                                  \
  OTHER(DatGetMaxChannelsCANInput)                                  \
  OTHER(DatGetChannelType)                                          \
  OTHER(DatStartSampling)                                           \
  OTHER(DatStopSampling)                                            \
  OTHER(DatGetBufferState)                                          \
  OTHER(DatGetBufferState64)                                        \
  OTHER(DatGetBufferStateHiLo32)                                    \
  OTHER(DatStoreSamples)                                            \
  OTHER(DatStoreNextSamples)                                        \
  OTHER(DatStoreSamples64)                                          \
  OTHER(DatGetChannel)                                              \
  OTHER(DatStartPCRecording)                                        \
  OTHER(DatStopPCRecording)                                         \
  OTHER(DatStartCh10Recording)                                      \
  OTHER(DatStopCh10Recording)                                       \
  OTHER(DatRecordedSamples)                                         \
  OTHER(DatSetTrigger)                                              \
  OTHER(DatSetMultiTrigger)                                         \
  OTHER(DatGetSampleRate)                                           \
  OTHER(DatSetSampleRate)                                           \
  OTHER(DatSetChannelSampleRate)                                    \
  OTHER(DatSetChannelSampleRates)                                   \
  OTHER(DatPrepareChannelSampleRate)                                \
  OTHER(DatSetModuleSampleRate)                                     \
  OTHER(DatGetChannelOptions)                                       \
  OTHER(DatGetChannelActive)                                        \
  OTHER(DatSetChannelActive)                                        \
  OTHER(DatGetDataWidth)                                            \
  OTHER(DatGetChannelDataWidth)                                     \
  OTHER(DatSetDataWidth)                                            \
  OTHER(DatSetChannelDataWidth)                                     \
  OTHER(DatGetInpRange)                                             \
  OTHER(DatSetInpRange)                                             \
  OTHER(DatGetInpRangedB)                                           \
  OTHER(DatSetInpRangedB)                                           \
  OTHER(DatGetHPFilter)                                             \
  OTHER(DatSetHPFilter)                                             \
  OTHER(DatGetLPFilter)                                             \
  OTHER(DatSetLPFilter)                                             \
  OTHER(DatGetIEPE)                                                 \
  OTHER(DatSetIEPE)                                                 \
  OTHER(DatGetJoint)                                                \
  OTHER(DatSetJoint)                                                \
  OTHER(DatGetSingleEnded)                                          \
  OTHER(DatSetSingleEnded)                                          \
  OTHER(DatSetDEBUTermination)                                      \
  OTHER(DatGetDEBUTermination)                                      \
  OTHER(DatSetDEBUUserDelay)                                        \
  OTHER(DatGetDEBUUserDelay)                                        \
  OTHER(DatStartChannelUpdate)                                      \
  OTHER(DatStopChannelUpdate)                                       \
  OTHER(DatCancelChannelUpdate)                                     \
  OTHER(DatCalibrate)                                               \
  OTHER(DatIsCalibrating)                                           \
  OTHER(DatCalibrationActive)                                       \
  OTHER(DatSystemBusy)                                              \
  OTHER(DatSetRPM)                                                  \
  OTHER(DatGetRPM)                                                  \
  OTHER(DatGetStreamfileHeaderInfo)                                 \
  OTHER(DatSetSystemTime)                                           \
  OTHER(DatGetSystemTime)                                           \
  OTHER(DatSetSystemTimeFromPC)                                     \
  OTHER(DatGetLinkModuleIPAddr)                                     \
  OTHER(DatSetLinkModuleIPAddr)                                     \
  OTHER(DatGetLinkModuleIPAddr_Mask)                                \
  OTHER(DatSetLinkModuleIPAddr_Mask)                                \
  OTHER(DatSaveParameterSet)                                        \
  OTHER(DatRestoreParameterSet)                                     \
  OTHER(DatClearParameterSet)                                       \
  OTHER(DatResetMemSaveSets)                                        \
  OTHER(DatReboot)                                                  \
  OTHER(DatSetUSBWatchDog)                                          \
  OTHER(DatGetUSBWatchDog)                                          \
  OTHER(DatFeedUSBWatchdog)                                         \
  OTHER(DatLmfSetKeysLocked)                                        \
  OTHER(DatLmfGetKeysLocked)                                        \
  OTHER(DatSetDisplay)                                              \
  OTHER(DatGetDisplay)                                              \
  OTHER(DatLmfFanAuto)                                              \
  OTHER(DatLmfFanOn)                                                \
  OTHER(DatLmfFanOff)                                               \
  OTHER(DatLmfFanStatus)                                            \
  OTHER(DatCHG6FanOn)                                               \
  OTHER(DatCHG6FanOff)                                              \
  OTHER(DatCHG6FanAuto)                                             \
  OTHER(DatCHG6FanStatus)                                           \
  OTHER(DatGetPhysModuleAddr)                                       \
  OTHER(DatRecStartRecord)                                          \
  OTHER(DatRecStopRecord)                                           \
  OTHER(DatRecEraseMedium)                                          \
  OTHER(DatRecRepairMedium)                                         \
  OTHER(DatRecStandAloneStatus)                                     \
  OTHER(DatRecSetAnnotationData)                                    \
  OTHER(DatRecGetAnnotationDataSize)                                \
  OTHER(DatRecGetAnnotationData)                                    \
  OTHER(DatRecClearGetAnnotationData)                               \
  OTHER(DatRecFTPDownload)                                          \
  OTHER(DatRecFTPDirectory)                                         \
  OTHER(DatExportSetHeaders)                                        \
  OTHER(DatExportSetMaxDestFileLen)                                 \
  USED(DatExportInfo, QZ_CH10_EXPORTINFO)                           \
  OTHER(DatExportStart)                                             \
  USED(DatExportSetChannel, QZ_CH10_EXPORTSETCHANNEL)               \
  OTHER(DatExportGetChannel)                                        \
  USED(DatExportConvertChannels, QZ_CH10_EXPORTCONVERTCHANNELS)     \
  OTHER(DatExportConvertChannels64)                                 \
  USED(DatExportDone, QZ_CH10_EXPORTDONE)                           \
  OTHER(DatExportPatch)                                             \
  OTHER(DatExportErrorFileName)                                     \
  OTHER(DatCh10LinkModulePresent)                                   \
  USED(DatCh10GetModuleCount, QZ_CH10_GETMODULECOUNT)               \
  USED(DatCh10GetMaxChannels, QZ_CH10_GETMAXCHANNELS)               \
  OTHER(DatCh10GetMaxChannelsAnaInput)                              \
  OTHER(DatCh10GetMaxChannelsAnaOutput)                             \
  OTHER(DatCh10GetMaxChannelsRPMInput)                              \
  OTHER(DatCh10GetMaxChannelsCANInput)                              \
  USED(DatCh10GetModuleType, QZ_CH10_GETMODULETYPE)                 \
  OTHER(DatCh10GetModuleName)                                       \
  OTHER(DatCh10GetSerNo)                                            \
  OTHER(DatCh10GetFirmwareRev)                                      \
  USED(DatCh10GetChannelActive, QZ_CH10_GETCHANNELACTIVE)           \
  USED(DatCh10GetSampleRate, QZ_CH10_GETSAMPLERATE)                 \
  USED(DatCh10GetDataWidth, QZ_CH10_GETDATAWIDTH)                   \
  OTHER(DatCh10GetChannelDataWidth)                                 \
  USED(DatCh10GetInpRange, QZ_CH10_GETINPRANGE)                     \
  OTHER(DatCh10GetInpRangedB)                                       \
  OTHER(DatCh10GetHPFilter)                                         \
  OTHER(DatCh10GetLPFilter)                                         \
  OTHER(DatCh10GetIEPE)                                             \
  OTHER(DatCh10GetJoint)                                            \
  OTHER(DatCh10GetSingleEnded)                                      \
  OTHER(DatCh10GetDEBUTermination)                                  \
  OTHER(DatCh10GetDEBUUserDelay)                                    \
  OTHER(DatCh10GetRPM)                                              \
  OTHER(DatCh10GetStartTime)                                        \
  USED(DatCh10GetAnnotationDataSize, QZ_CH10_GETANNOTATIONDATASIZE) \
  USED(DatCh10GetAnnotationData, QZ_CH10_GETANNOTATIONDATA)         \
  OTHER(DatCANEnable)                                               \
  OTHER(DatFlexSetChannelTermination)                               \
  OTHER(DatFlexGetChannelTermination)                               \
  OTHER(DatFlexSetBitrate)                                          \
  OTHER(DatFlexGetBitrate)                                          \
  OTHER(DatFlexGetChannelActive)                                    \
  OTHER(DatFlexSetChannelActive)                                    \
  OTHER(DatFlexGetMessagesAvailable)                                \
  OTHER(DatFlexGetMessages)                                         \
  OTHER(DatFlexGetChannelStatus)                                    \
  OTHER(DatCANSetChannelTermination)                                \
  OTHER(DatCANGetChannelTermination)                                \
  OTHER(DatCANSetBitrate)                                           \
  OTHER(DatCANGetBitrate)                                           \
  OTHER(DatCANGetChannelActive)                                     \
  OTHER(DatCANSetChannelActive)                                     \
  OTHER(DatCANGetReplayChannel)                                     \
  OTHER(DatCANSetReplayChannel)                                     \
  OTHER(DatCANGetSamplePointPos)                                    \
  OTHER(DatCANSetSamplePointPos)                                    \
  OTHER(DatCANGetSyncJumpWidth)                                     \
  OTHER(DatCANSetSyncJumpWidth)                                     \
  OTHER(DatCANGetSamplingMode)                                      \
  OTHER(DatCANSetSamplingMode)                                      \
  OTHER(DatCANGetEdgeMode)                                          \
  OTHER(DatCANSetEdgeMode)                                          \
  OTHER(DatCANGetSilentMode)                                        \
  OTHER(DatCANSetSilentMode)                                        \
  OTHER(DatCANGetReplayTermination)                                 \
  OTHER(DatCANSetReplayTermination)                                 \
  OTHER(DatCANGetMessagesAvailable)                                 \
  OTHER(DatCANGetMessages)                                          \
  OTHER(DatGetFirstSampleTimeStamp)                                 \
  OTHER(DatSGUSetBridgeType)                                        \
  OTHER(DatSGUGetBridgeType)                                        \
  OTHER(DatSGUSetBridgePower)                                       \
  OTHER(DatSGUGetBridgePower)                                       \
  OTHER(DatSetDebugString)                                          \
  OTHER(DatSGUDoAutoZero)                                           \
  OTHER(DatGetAnalogChannelStatus)                                  \
  OTHER(DatGetAnalogChannelValueRaw)                                \
  OTHER(DatGetAnalogChannelValue)                                   \
  OTHER(DatSetAnalogChannelValueHold)                               \
  OTHER(DatSGUGetAutoZeroStatus)                                    \
  OTHER(DatSGUGetBridgePowerStatus)                                 \
  OTHER(DatEnableUnsupportedModule)                                 \
  OTHER(DatDIC24SetICP_10V)                                         \
  OTHER(DatDIC24GetICP_10V)                                         \
  OTHER(DatSetOptions)                                              \
  OTHER(DatGetComponentVersions)                                    \
  OTHER(DatGetComponentVersionsLength)                              \
  OTHER(DatSetChannelUpdateBusyMode)                                \
  OTHER(DatANHGetHPFilter)                                          \
  OTHER(DatANHSetHPFilter)                                          \
  OTHER(DatANHGetInputSelect)                                       \
  OTHER(DatANHSetInputSelect)                                       \
  OTHER(DatANHGetTermination)                                       \
  OTHER(DatANHSetTermination)                                       \
  OTHER(DatANHGetInpRange)                                          \
  OTHER(DatANHSetInpRange)                                          \
  OTHER(DatGetTedsInfo)                                             \
  OTHER(DatGetTEDSInfoEx)                                           \
  OTHER(DatOpenTEDSFile)                                            \
  OTHER(DatAddTEDSSensor)                                           \
  OTHER(DatCloseTEDSFile)                                           \
  OTHER(DatSetAutoInit)                                             \
  OTHER(DatGetPolPower)                                             \
  OTHER(DatSetPolPower)                                             \
  OTHER(DatGetPreampPower)                                          \
  OTHER(DatSetPreampPower)                                          \
  OTHER(DatRecGetTrigger)                                           \
  OTHER(DatRecSetTrigger)                                           \
  OTHER(DatSetLinkModuleParameterRec)                               \
  OTHER(DatGetLinkModuleParameterRec)                               \
  OTHER(DatGetChannelSampleRate)                                    \
  OTHER(DatGetChannelId)                                            \
  OTHER(DatCh10GetChannelId)                                        \
  OTHER(DatGetOutpRange)                                            \
  OTHER(DatSetOutpRange)                                            \
  OTHER(DatGetOutpRangedB)                                          \
  OTHER(DatSetOutpRangedB)                                          \
  OTHER(DatGetOutpChannel)                                          \
  OTHER(DatSetOutpChannel)                                          \
  OTHER(DatGetOutpSelection)                                        \
  OTHER(DatSetOutpSelection)                                        \
  OTHER(DatCANSendMessageMs)                                        \
  OTHER(DatSetLoopback)                                             \
  OTHER(DatGetLoopback)                                             \
  OTHER(DatGetFirstFile)                                            \
  OTHER(DatGetNextFile)                                             \
  OTHER(DatPlaybackSelectFileByName)                                \
  OTHER(DatPlaybackGetSelectedFile)                                 \
  OTHER(DatPlaybackStart)                                           \
  OTHER(DatPlaybackStop)                                            \
  OTHER(DatGetModuleStatus)                                         \
  OTHER(DatSetPlayTimeOffset)                                       \
  OTHER(DatSetPlayStopTime)                                         \
  OTHER(DatGetPlayTimeOffset)                                       \
  OTHER(DatSetReceiveTimeOut)                                       \
  OTHER(DatEnableExceptionMessageBox)                               \
  OTHER(DatCANGetBusLoad)                                           \
  OTHER(DatSetOutpOperationMode)                                    \
  OTHER(DatGetOutpOperationMode)                                    \
  OTHER(DatSetMonitorMode)                                          \
  OTHER(DatGetMonitorMode)                                          \
  OTHER(DatSetOutpImpedance)                                        \
  OTHER(DatGetOutpImpedance)                                        \
  OTHER(DatSetGenerator)                                            \
  OTHER(DatGetGenerator)                                            \
  OTHER(DatGetModuleSampleRate)                                     \
  OTHER(DatSetOutpLoad)                                             \
  OTHER(DatGetOutpLoad)                                             \
  OTHER(DatSetOutpCurrThreshold)                                    \
  OTHER(DatGetOutpCurrThreshold)                                    \
  OTHER(DatFrontEndPlayStart)                                       \
  OTHER(DatFrontEndPlayUseUserData)                                 \
  OTHER(DatFrontEndPlayGetStatus)                                   \
  OTHER(DatFrontEndPlayStop)                                        \
  OTHER(DatSetIgnoreOID_ERROR)                                      \
  OTHER(DatFrontEndPlayWaveFile)

/* Must equal the number of rows in the list above, at present 15 USED and 262 OTHER; the
   preprocessor does not compare the two. Whoever adds or removes a row changes this number as
   well. The list can count itself: with USED(name, type) and OTHER(name) both defined as +1, it
   expands to a sum of 277, which a static assertion can test. Each row but the last needs its
   closing backslash, since the macro ends at the first line without one. */
#define QZ_CH10_ENTRY_POINT_COUNT 277

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QZ_CH10_API_H */
