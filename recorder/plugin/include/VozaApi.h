/* The plug-in "VOZA.DLL" of the ZAVaVoz 4 scan-module recorder (card type 14): its 32
 * entry points and the records that cross the boundary, shared by the card class
 * (recorder/zavavoz4) and the stand-in (sim/voza).
 *
 * Every record is little-endian with fixed-width fields; the sizes and the offsets the
 * card reads are checked at compile time. The CAN and FlexRay records have fields at odd
 * offsets and are packed.
 *
 * The card binds the entry points by name in the order of QZ_VOZA_ENTRY_POINTS; the
 * first one missing ends the binding.
 */
#ifndef QZ_VOZA_API_H
#define QZ_VOZA_API_H

#include <stddef.h>
#include <stdint.h>

#include "PluginApi.h"

#ifdef __cplusplus
extern "C" {
#endif

QZ_PLUGIN_STATIC_ASSERT(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                        "the recorder's records are little-endian");

/* Room for scanned modules in the buffer of drv_scanmodul. */
#define QZ_VOZA_MAX_SCAN_MODULES 64
/* Serial numbers and the recorder's description text (with their terminating zero). */
#define QZ_VOZA_SERIAL_BYTES 80
#define QZ_VOZA_RECORDER_TEXT_BYTES 80
/* The buffer that receives the recorder unit's own record. */
#define QZ_VOZA_RECORDER_RECORD_BYTES 256
/* Amplifier table handed to drv_init: one record per channel index. */
#define QZ_VOZA_AMPLIFIER_RECORDS 1024
/* Record buffers of drv_getCANVOZA and drv_getFLEXRAYVOZA. */
#define QZ_VOZA_BUS_RECORDS 16384
/* The output file name in the output block, with its terminating zero. */
#define QZ_VOZA_OUTPUT_FILE_BYTES 256
#define QZ_VOZA_OUTPUT_CHANNELS 8
/* Kinds of the acquisition records drv_init receives (ChanInfo.nKind): an amplifier
 * channel, a CAN or FlexRay signal, GPS value k as QZ_VOZA_KIND_GPS_FIRST + k (0..7). */
#define QZ_VOZA_KIND_AMPLIFIER 1
#define QZ_VOZA_KIND_BUS 4
#define QZ_VOZA_KIND_GPS_FIRST 8
/* The text drv_EnumerateCH10FilesFromSMM fills: recording names separated by tabs. */
#define QZ_VOZA_CH10_LIST_BYTES 100000
/* drv_initDLL's status: the recorder found a module it does not know. */
#define QZ_VOZA_STATUS_UNKNOWN_MODULE (-1)
#define QZ_VOZA_STATUS_NO_CONNECTION 0

/* One module found by drv_scanmodul; 96 bytes. The type codes are the recorder's own
 * (0 DIC6B, 1 DIC6L, 2 DIC24, 3 CHG6, 4 CAN, 5 DEBU, 6 SGU9, 7 CAN4F, 8 ANH100, 9 ANH101,
 * 10 DIC24 Plus, 17 MIC6, 18 OUT6, 99 GIM282). */
typedef struct VozaScanRecord {
  int32_t nType;
  char szSerial[QZ_VOZA_SERIAL_BYTES]; /* zero-terminated (the card never relies on it) */
  int32_t nFirmwareMajor;
  int32_t nFirmwareMinor;
  uint8_t bLowPass; /* capabilities of the module */
  uint8_t bHighPass;
  uint8_t bACCoupling;
  uint8_t bDCCoupling;
} VozaScanRecord;

QZ_PLUGIN_STATIC_ASSERT(sizeof(VozaScanRecord) == 96, "the scan record is 96 bytes");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaScanRecord, szSerial) == 4, "serial at 4");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaScanRecord, nFirmwareMajor) == 84, "firmware at 84");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaScanRecord, bLowPass) == 92, "capabilities at 92");

/* The recorder unit itself, in a 256-byte buffer that begins like a scan record. */
typedef struct VozaRecorderRecord {
  VozaScanRecord unit;
  uint8_t reserved[QZ_VOZA_RECORDER_RECORD_BYTES - sizeof(VozaScanRecord)];
} VozaRecorderRecord;

QZ_PLUGIN_STATIC_ASSERT(sizeof(VozaRecorderRecord) == 256, "the recorder record is 256 bytes");

/* The amplifier settings of one channel; 72 bytes. A code is the position of the
 * channel's setting text in its list, -1 when the text is not in it. */
typedef struct VozaAmplifierRecord {
  int32_t nModuleType; /* 0 DIC6B, 1 DIC6L, 2 DIC24, 3 CHG6, 4 CAN, 5 DEBU, 6 SGU9, 7 CAN4F,
                          8 ANH100, 9 ANH101, 10 DIC24 Plus, 17 MIC6, 18 OUT6, 99 GIM282 */
  int32_t nScanIndex;  /* the module's position in the last scan, -1 not found */
  int32_t nChannel;    /* channel number within the module, from 0 */
  int32_t nRange;
  int32_t nInputMode;
  int32_t nCoupling;
  int32_t nInputType;
  int32_t nFilter;
  int32_t nTermination;
  int32_t nZeroLevel; /* integer part of the zero level of RPM and digital channels */
  int32_t nHoldoff;
  int32_t nBridge;
  double dSupply; /* bridge supply in volts (SGU9) */
  int32_t nPower;
  int32_t nPolarisation;
  int32_t nDivider;
  int32_t nReserved;
} VozaAmplifierRecord;

QZ_PLUGIN_STATIC_ASSERT(sizeof(VozaAmplifierRecord) == 72, "the amplifier record is 72 bytes");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaAmplifierRecord, nZeroLevel) == 36, "zero level at 36");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaAmplifierRecord, dSupply) == 48, "supply at 48");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaAmplifierRecord, nDivider) == 64, "divider at 64");

#pragma pack(push, 1)

/* One CAN frame of drv_getCANVOZA; 28 bytes. */
typedef struct VozaCanRecord {
  uint32_t nReserved0;
  int64_t nTime; /* 100 ns units */
  uint32_t nId;  /* bit 31 set: a 29-bit identifier in bits 0-28 */
  uint32_t nReserved1;
  uint8_t data[8];
} VozaCanRecord;

/* One FlexRay frame of drv_getFLEXRAYVOZA; 282 bytes. */
typedef struct VozaFlexRayRecord {
  uint32_t nReserved0;
  int64_t nTime; /* 100 ns units */
  uint8_t reserved1[8];
  uint8_t nSlotHigh; /* bits 0-2: slot id bits 8-10 */
  uint8_t nSlotLow;  /* slot id bits 0-7 */
  uint8_t reserved2[2];
  uint8_t nCycle; /* bits 0-5: cycle counter */
  uint8_t data[257];
} VozaFlexRayRecord;

#pragma pack(pop)

QZ_PLUGIN_STATIC_ASSERT(sizeof(VozaCanRecord) == 28, "the CAN record is 28 bytes");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaCanRecord, nTime) == 4, "CAN time at 4");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaCanRecord, nId) == 12, "CAN identifier at 12");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaCanRecord, data) == 20, "CAN data at 20");
QZ_PLUGIN_STATIC_ASSERT(sizeof(VozaFlexRayRecord) == 282, "the FlexRay record is 282 bytes");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaFlexRayRecord, nSlotHigh) == 20, "slot id at 20");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaFlexRayRecord, nCycle) == 24, "cycle at 24");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaFlexRayRecord, data) == 25, "FlexRay data at 25");

/* What an output channel of an output module plays; 24 bytes. */
typedef struct VozaOutputChannel {
  int32_t nScanIndex; /* modes 2 and 3: scan index of the module of the source channel */
  int32_t nPosition;  /* modes 2 and 3: the source channel's position in its module */
  double dGain;       /* mode 1: output counts per physical unit */
  double dOffset;     /* mode 1: offset in output counts */
} VozaOutputChannel;

/* The output playback block, handed by value to drv_init; 480 bytes. */
typedef struct VozaOutputBlock {
  int32_t nMode; /* 0 off, 1 play a data file, 2 loop, 3 play recordings of the medium */
  int32_t nScanIndex;
  char szFile[QZ_VOZA_OUTPUT_FILE_BYTES]; /* zero-terminated */
  int32_t nChannels;
  int32_t nReserved;
  int64_t nSamples; /* mode 1: samples of the file's first channel */
  double dInterval; /* mode 1: its sample interval in seconds */
  VozaOutputChannel channel[QZ_VOZA_OUTPUT_CHANNELS];
} VozaOutputBlock;

QZ_PLUGIN_STATIC_ASSERT(sizeof(VozaOutputChannel) == 24, "an output channel is 24 bytes");
QZ_PLUGIN_STATIC_ASSERT(sizeof(VozaOutputBlock) == 480, "the output block is 480 bytes");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaOutputBlock, nChannels) == 264, "channel count at 264");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaOutputBlock, nSamples) == 272, "sample count at 272");
QZ_PLUGIN_STATIC_ASSERT(offsetof(VozaOutputBlock, channel) == 288, "outputs at 288");

/* ---- The entry points, in the order the card binds them ------------------------------ */

/* Connects: status -1 an unknown module (fatal), 0 no recorder, other connected; the
 * second result is set while the recorder's own panel is locked. */
typedef int (*DRV_VOZA_INITDLL)(int32_t* status, uint8_t* panelLocked);
/* Scans the modules: the recorder's description (QZ_VOZA_RECORDER_TEXT_BYTES), the
 * recorder unit, up to QZ_VOZA_MAX_SCAN_MODULES module records; ethernet 1 for Ethernet.
 * Returns the number of modules. */
typedef int (*DRV_VOZA_SCANMODUL)(char* recorderText, VozaRecorderRecord* recorder,
                                  VozaScanRecord* modules, int ethernet);
/* Programs the modules: the acquisition table (count, ChanInfo records), the amplifier
 * table (QZ_VOZA_AMPLIFIER_RECORDS), the sample interval (the plug-in may round it), the
 * calibration and 32-bit switches, the restart mode, the table window's handle and the
 * output block by value. 0 when programmed. */
typedef int (*DRV_VOZA_INIT)(int nChannels, const ChanInfo* table,
                             const VozaAmplifierRecord* amplifiers, double* interval, int calibrate,
                             int bits32, int restartMode, uint32_t window, VozaOutputBlock output);
/* Sets up the buses of a bus module: its scan index, whether it is a CAN4F, the bit rates
 * of ports 1 to 6 and their terminations. */
typedef int (*DRV_VOZA_INITCAN)(int scanIndex, int can4f, int rate1, int rate2, int rate3,
                                int rate4, int rate5, int rate6, int term1, int term2, int term3,
                                int term4, int term5, int term6);
/* Bound and never called by the card. */
typedef int (*DRV_VOZA_INITTRG)(void);
/* Time of the first sample in 100 ns, -1 while there is none. */
typedef int64_t (*DRV_VOZA_FIRSTSAMPLETIMESTAMP)(void);
/* mode 0 the address to connect to, 1 a new address for the recorder; four octets. */
typedef int (*DRV_VOZA_SETIPADR)(int mode, int ip1, int ip2, int ip3, int ip4);
/* Bound and never called by the card: the recorder's address, four octets. */
typedef int (*DRV_VOZA_GETIPADR)(int32_t* octets);
/* The recorder stores the packed header with its recording. */
typedef int (*DRV_VOZA_WRITELMFHEADER)(const char* header, int length);
typedef int (*DRV_VOZA_STARTLMFMEASUREMENT)(void);
typedef int (*DRV_VOZA_STOPLMFMEASUREMENT)(void);
/* 1 locks the recorder's own panel while the recorder program holds it, 0 frees it. */
typedef int (*DRV_VOZA_LOCKLMFPANEL)(int lock);
/* Auto zero of a channel (scan index, position in the module); its state: 0 busy, -1
 * failed, other done. */
typedef int (*DRV_VOZA_AUTOZERO)(int scanIndex, int channel);
typedef int (*DRV_VOZA_AUTOZEROGETSTATE)(int scanIndex, int channel);
/* Bus frames since the last call, at most QZ_VOZA_BUS_RECORDS. */
typedef int (*DRV_VOZA_GETCANVOZA)(VozaCanRecord* buffer);
typedef int (*DRV_VOZA_GETFLEXRAYVOZA)(VozaFlexRayRecord* buffer);
typedef int (*DRV_VOZA_SETOPTION)(const char* text);
/* 0 no medium or no free space; what is free otherwise. */
typedef int64_t (*DRV_VOZA_GETRECSTATE)(int what);
/* Bound and never called by the card. */
typedef int (*DRV_VOZA_SENDCANMESSAGE)(int port, uint32_t id, int length, const uint8_t* data);
/* Bus load of a port of a bus module in percent. */
typedef double (*DRV_VOZA_DATCANGETBUSLOAD)(int scanIndex, int port);
/* Input range of a channel (module position in the configuration, channel in it). */
typedef int (*DRV_VOZA_SETRANGE)(int module, int channel, double volts);
typedef double (*DRV_VOZA_GETRANGE)(int module, int channel);
typedef int (*DRV_VOZA_FULLCAL)(int module, int channel);
/* Output buffers of an output module: free units, the buffer and values per unit. */
typedef int (*DRV_VOZA_GETOUTBUFFERFREE)(int output, int16_t** buffer, int* valuesPerUnit);
typedef int (*DRV_VOZA_WRITEOUTBUFFER)(int output, int units);
/* Recordings on the recorder's medium: names into QZ_VOZA_CH10_LIST_BYTES, play one
 * (non-zero when accepted), stop playing. */
typedef int (*DRV_VOZA_ENUMERATECH10FILESFROMSMM)(char* text);
typedef int (*DRV_VOZA_PLAYCH10FILESFROMSMM)(const char* name);
typedef int (*DRV_VOZA_STOPCH10FILESFROMSMM)(void);

/* The 32 entry points in binding order, with their types: X(name, type). */
#define QZ_VOZA_ENTRY_POINTS(X)                                        \
  X(drv_initDLL, DRV_VOZA_INITDLL)                                     \
  X(drv_scanmodul, DRV_VOZA_SCANMODUL)                                 \
  X(drv_init, DRV_VOZA_INIT)                                           \
  X(drv_initCAN, DRV_VOZA_INITCAN)                                     \
  X(drv_initTRG, DRV_VOZA_INITTRG)                                     \
  X(drv_FirstSampleTimeStamp, DRV_VOZA_FIRSTSAMPLETIMESTAMP)           \
  X(drv_run, DRV_RUN)                                                  \
  X(drv_stop, DRV_STOP)                                                \
  X(drv_getdata, DRV_GETDATA)                                          \
  X(drv_setipadr, DRV_VOZA_SETIPADR)                                   \
  X(drv_getipadr, DRV_VOZA_GETIPADR)                                   \
  X(drv_getlog, DRV_GETLOG)                                            \
  X(drv_writeLMFHeader, DRV_VOZA_WRITELMFHEADER)                       \
  X(drv_StartLMFMeasurement, DRV_VOZA_STARTLMFMEASUREMENT)             \
  X(drv_StopLMFMeasurement, DRV_VOZA_STOPLMFMEASUREMENT)               \
  X(drv_lockLmfPanel, DRV_VOZA_LOCKLMFPANEL)                           \
  X(drv_AutoZero, DRV_VOZA_AUTOZERO)                                   \
  X(drv_AutoZeroGetState, DRV_VOZA_AUTOZEROGETSTATE)                   \
  X(drv_getCANVOZA, DRV_VOZA_GETCANVOZA)                               \
  X(drv_getFLEXRAYVOZA, DRV_VOZA_GETFLEXRAYVOZA)                       \
  X(drv_SetOption, DRV_VOZA_SETOPTION)                                 \
  X(drv_GetRecState, DRV_VOZA_GETRECSTATE)                             \
  X(drv_SendCANmessage, DRV_VOZA_SENDCANMESSAGE)                       \
  X(drv_DatCANGetBusLoad, DRV_VOZA_DATCANGETBUSLOAD)                   \
  X(drv_SetRange, DRV_VOZA_SETRANGE)                                   \
  X(drv_GetRange, DRV_VOZA_GETRANGE)                                   \
  X(drv_FullCal, DRV_VOZA_FULLCAL)                                     \
  X(drv_GetOutBufferFree, DRV_VOZA_GETOUTBUFFERFREE)                   \
  X(drv_WriteOutBuffer, DRV_VOZA_WRITEOUTBUFFER)                       \
  X(drv_EnumerateCH10FilesFromSMM, DRV_VOZA_ENUMERATECH10FILESFROMSMM) \
  X(drv_PlayCH10FilesFromSMM, DRV_VOZA_PLAYCH10FILESFROMSMM)           \
  X(drv_StopCH10FilesFromSMM, DRV_VOZA_STOPCH10FILESFROMSMM)

#define QZ_VOZA_ENTRY_POINT_COUNT 32

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QZ_VOZA_API_H */
