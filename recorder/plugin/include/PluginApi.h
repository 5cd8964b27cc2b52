/* The contract between the recorder's card classes and the hardware plug-ins.
 *
 * A plug-in is a shared object in the program folder named after the Windows library
 * the card class asks for ("DEMO.DLL" is DEMO.so). It exports plain C functions whose
 * names begin with drv_; the card looks them up by name in its family's fixed order.
 * This header fixes every entry point's signature and every record that crosses the
 * boundary, with fixed-width types, so that the card classes and the simulated plug-ins
 * of sim/ agree to the byte. Plug-ins include only this header, never recorder code.
 *
 * Raw data: drv_getdata writes signed 16-bit words into the recorder's raw buffer,
 * channel after channel in the order of the ChanInfo table handed to drv_init, frame
 * after frame; a 32-bit value takes two consecutive words, low word first. It returns
 * the number of words written: 0 when nothing is new, a negative number when the device
 * failed (the measurement ends). The buffer's size is not passed: it is the agreement
 * QZ_DRV_RAW_BUFFER_WORDS below, and a plug-in never writes more words in one call.
 */
#ifndef QZ_PLUGIN_API_H
#define QZ_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define QZ_PLUGIN_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define QZ_PLUGIN_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* Plug-ins build with hidden visibility and mark their entry points with this. */
#define QZ_PLUGIN_EXPORT __attribute__((visibility("default")))

/* Capacity of the raw buffer passed to drv_getdata, in 16-bit words (2 MiB). */
#define QZ_DRV_RAW_BUFFER_WORDS 1048576

/* Capacity of the message buffer passed to drv_getlog, in CCANFrame records. */
#define QZ_DRV_LOG_BUFFER_FRAMES 8192

/* Plug-in channel kinds of ChanInfo.nKind common to all families; families add more. */
#define QZ_CHAN_ANALOG 1
#define QZ_CHAN_DIGITAL_WORD 2
#define QZ_CHAN_COUNTER 3
/* CAN signal of the CAN card (its records carry the CAN fields, nExtra zeroed). */
#define QZ_CHAN_CAN 4

/* One record per acquisition channel, in the order of the frame; 44 bytes. */
typedef struct ChanInfo {
  int32_t nSourceRow;     /* channel row (number of the channel record) */
  int32_t nKind;          /* plug-in channel kind, QZ_CHAN_... */
  int32_t nCANId;         /* CAN identifier */
  int32_t nCANStartBit;   /* CAN start bit */
  int32_t nCANWordLength; /* CAN word length in bits */
  int32_t nCANFormat;     /* CAN format code: 0 unsigned Intel, 1 signed Intel,
                             2 unsigned Motorola, 3 signed Motorola, 10..13 real */
  int32_t nCANDataBytes;  /* CAN data bytes */
  int32_t nCAN11Bit;      /* CAN 11-bit flag */
  int32_t nExtra[3];      /* further values of a family */
} ChanInfo;

QZ_PLUGIN_STATIC_ASSERT(sizeof(ChanInfo) == 44, "ChanInfo is 44 bytes");

/* The CAN message record of drv_getlog and drv_sendcan's callers; 20 bytes. */
typedef struct CCANFrame {
  uint32_t nId;     /* bit 31 set: extended (29-bit) identifier; all bits set: removed */
  uint32_t nLength; /* data length, 0 to 8 */
  uint32_t nTime;   /* time stamp in units of 10 us */
  uint8_t data[8];
} CCANFrame;

QZ_PLUGIN_STATIC_ASSERT(sizeof(CCANFrame) == 20, "CCANFrame is 20 bytes");

/* ---- Entry points every plug-in exports -------------------------------------------- */

/* Once per start, after drv_init; the result is not used. */
typedef int (*DRV_RUN)(void);
/* First plug-in call of the card's stop; the result is not used. */
typedef int (*DRV_STOP)(void);
/* Words written into buffer (at most QZ_DRV_RAW_BUFFER_WORDS); 0 nothing new; < 0 failure. */
typedef int (*DRV_GETDATA)(int16_t* buffer);

/* drv_init of the demonstration device, NOLAR and TBX27 families share this form:
 * (channel count, ChanInfo table, sample interval in seconds, family argument). */
/* Demonstration device: the path of the replay file ("demo.bin" in the program folder). */
typedef int (*DRV_INIT_DEMO)(int nChannels, const ChanInfo* table, double interval,
                             const char* path);
/* NOLAR and TBX27: the last argument is 0. */
typedef int (*DRV_INIT_PLAIN)(int nChannels, const ChanInfo* table, double interval, int reserved);

/* CAN card ("CANVector.DLL", "CANKVASER.DLL", and "CAN.DLL" for present values): (channel
 * count, ChanInfo table, sample interval in seconds, identifier of the message that triggers
 * a frame, identifier controlling the video trigger module, video divider, video port). */
typedef int (*DRV_INIT_CAN)(int nChannels, const ChanInfo* table, double interval, int triggerId,
                            int videoCtrlId, int videoDivider, int videoPort);

/* DSP card: one record per 16-bit counter row (rows 32 to 36, in row order), handed to
 * drv_init by address; the card fills the record of every switched-on counter. 20 bytes. */
typedef struct CounterSettings {
  int32_t nMode;  /* 1 to 5: position of the row's mode in the counter mode list + 1;
                     0 when the mode is not in the list */
  int32_t nTeeth; /* integer part of the row's teeth */
  float fLow;     /* the row's physical low */
  float fHigh;    /* the row's physical high */
  float fScale;   /* 1.0 */
} CounterSettings;

QZ_PLUGIN_STATIC_ASSERT(sizeof(CounterSettings) == 20, "CounterSettings is 20 bytes");

/* DSP card: (program code: 80 with 16-bit counters, 86 with 32-bit counters as well; the
 * path of the DSP program file; channel count (0 for single-value reading); ChanInfo
 * table; sample interval in seconds; 0; the counter settings records; the plug-in's
 * integer, which the plug-in may set: 32-bit counts are in units of integer x 20 ns). */
typedef int (*DRV_INIT_DSP)(int code, const char* programFile, int nChannels, const ChanInfo* table,
                            double interval, int reserved, CounterSettings* counters,
                            int32_t* integer);

/* DT boards ("DT.DLL", and "DTVTBS.DLL" with the VTBS serial device): (channel count,
 * ChanInfo table, the sample interval in seconds by address, 0, board name as
 * drv_getboards lists it, input mode (1 differential, 0 single-ended), range code (0
 * -10..10 V, 1 0..10 V, 2 -5..5 V, 3 0..5 V), external clock (1 when set), 0, mode (0
 * normal; the DT board in its LZB mode: 1, or 2 in its calibration mode)). The DT board's
 * analog inputs deliver 32-bit values (two words); each digital input takes two words, the
 * inputs' word in the first (low) one. DTVTBS.DLL delivers one word per channel: the
 * board's analog inputs, then in the rows after them the values drv_vtbsdata handed over,
 * in the order of its table. */
typedef int (*DRV_INIT_DT)(int nChannels, const ChanInfo* table, double* interval, int reserved,
                           const char* board, int inputMode, int rangeCode, int externClock,
                           int reserved2, int mode);
/* The installed boards' names, separated by carriage returns (CR), zero-terminated, into a
 * buffer of QZ_DRV_BOARD_LIST_BYTES bytes (its first byte 0 on entry); their number. */
#define QZ_DRV_BOARD_LIST_BYTES 1024
typedef int (*DRV_GETBOARDS)(char* buffer);
/* The analog inputs of a board in an input mode; fills its shortest time per channel in
 * seconds and its number of digital inputs. */
typedef int (*DRV_GETNROFCHAN)(const char* board, int inputMode, double* maxClkrate,
                               int32_t* digitalInputs);
/* The DT board's outputs and inputs for outside programs, and its option value. */
typedef void (*DRV_DIGITALOUT)(int channel, int value);
typedef int (*DRV_DIGITALIN)(int channel);
typedef void (*DRV_OPTION)(int value);
/* The DT board's present raw value of an analog input (a 16-bit count over the range). */
typedef int (*DRV_GETONEVALUE_DT)(int channel, const char* board, int rangeCode);
/* DTVTBS.DLL: the VTBS device's latest values (count of them, at most 20), called by the
 * card's poll thread while drv_getdata runs on the acquisition thread. */
typedef void (*DRV_VTBSDATA)(const int16_t* values, int count);

/* ---- The Multichoice boards' plug-in (MC.DLL) --------------------------------------- */

/* Channel kinds of MC.DLL besides 1 (analog input), 2 (digital port), 3 (counter) and 4
 * (CAN signal): a VTC value, a counter in pulse-width mode (the 12-channel USB basic board),
 * an incremental-encoder input, and the GPS values from latitude to HDOP. The card itself
 * fills the VTC, GPS and CAN values into its frames: drv_init gets them behind the device's
 * channels, which it alone delivers. */
#define QZ_CHAN_MC_VTC 5
#define QZ_CHAN_MC_PULSE_WIDTH 6
#define QZ_CHAN_MC_INCREMENTAL 7
#define QZ_CHAN_MC_GPS_FIRST 8
#define QZ_CHAN_MC_GPS_LAST 15
/* The parameters of an incremental input, one record per acquisition channel; 8 bytes. */
typedef struct McIncParams {
  int32_t nInterpolation; /* 1, 2 or 4 */
  int32_t nZeroPulse;     /* 0 none, 1 start, 2 signal; -1 unknown */
} McIncParams;
QZ_PLUGIN_STATIC_ASSERT(sizeof(McIncParams) == 8, "McIncParams is 8 bytes");
/* Device channels (the table's first nChannels records), the incremental parameters of
 * the same channels, the sample interval, 0, the board, the input mode (1 differential),
 * the range code 0..3, the external clock, the CAN time divider (CAN mode 3) and the LZB
 * flag; 0 on success. Frames: per device channel in order, an analog input one 16-bit word
 * on the USB basic boards and two words (a signed 20-bit sample, low word first) on the
 * others; counters (kinds 3, 6) the period in 100 ns counts and incremental inputs the
 * position, two words each; a digital port two words, the port's word in the first. */
typedef int (*DRV_INIT_MC)(int nChannels, const ChanInfo* table, const McIncParams* inc,
                           double* interval, int reserved, const char* board, int inputMode,
                           int rangeCode, int externClock, int canDivider, int lzb);
/* The analog inputs of a board in an input mode; fills the shortest sample interval, the
 * board clock, the counters (6: two counters and two incremental inputs) and the digital
 * ports. */
typedef int (*DRV_GETNROFCHAN_MC)(const char* board, int inputMode, double* maxClkrate,
                                  int32_t* boardClock, int32_t* counters, int32_t* ports);
/* The CAN hardware the log reads: 0 none, 1 Vector, 2 Kvaser, 3 the millisecond kind. */
typedef int (*DRV_SELECTCANHARDWARE)(int canMode);

/* ---- Entry points some families export ---------------------------------------------- */

/* Present raw value of one channel; text is the caller's output text (256 bytes). */
typedef int (*DRV_GETONEVALUE)(int channel, char* text);
/* Called by the acquisition thread for the link's analog outputs 0 to 3. */
typedef void (*DRV_ANALOGOUT)(int channel, double volts);
/* CAN logging: bit rates of port 1 and 2 in bit/s; start (non-zero on success), read
 * (frames written, at most QZ_DRV_LOG_BUFFER_FRAMES), stop; send one message on a port. */
typedef int (*DRV_SETBITRATE)(int bitrate1, int bitrate2);
typedef int (*DRV_STARTLOG)(void);
typedef int (*DRV_GETLOG)(CCANFrame* buffer);
typedef int (*DRV_STOPLOG)(void);
typedef int (*DRV_SENDCAN)(int port, int id, int length, const uint8_t* data);
/* The names of the CAN ports, separated by tabs, into a buffer of QZ_DRV_CAN_PORTS_BYTES
 * bytes (the caller reads at most its first 255); returns how many there are. */
#define QZ_DRV_CAN_PORTS_BYTES 256
typedef int (*DRV_GETCANPORTS)(char* buffer);

/* ---- FlexRay card ("FLX.DLL") -------------------------------------------------------- */

/* (the sample interval in seconds, which the plug-in may change; the bit rates of the
 * FlexRay bus and of CAN buses 1, 2 and 3, the decimal values of the card's settings
 * texts; 0). 0: ready; another value: the device cannot work (the start fails). */
typedef int (*DRV_INIT_FLX)(double* interval, int flexRayBitrate, int can1Bitrate, int can2Bitrate,
                            int can3Bitrate, int reserved);

/* One frame received on a bus, as drv_getFLEXRAY writes them one after the other into the
 * card's record buffer (269 bytes each, no gaps, little-endian). */
#define QZ_BUS_PAYLOAD_BYTES 256
typedef struct __attribute__((packed)) BusRecord {
  uint8_t nChannel; /* FlexRay frames: QZ_BUS_FLEXRAY_A or QZ_BUS_FLEXRAY_B; 0 either */
  uint8_t reserved;
  int16_t nCycle;                     /* FlexRay cycle counter, 0 to 63 */
  uint8_t data[QZ_BUS_PAYLOAD_BYTES]; /* payload from byte 0 */
  uint32_t nTime;                     /* microseconds of the device's clock (wraps) */
  uint32_t nId;  /* FlexRay slot ID, or CAN identifier (QZ_BUS_ID_EXTENDED: 29 bits) */
  uint8_t nKind; /* QZ_BUS_KIND_FLEXRAY, QZ_BUS_KIND_CAN1..3; other values: a CAN frame of
                    no particular bus, which every CAN block takes */
} BusRecord;

QZ_PLUGIN_STATIC_ASSERT(sizeof(BusRecord) == 269, "BusRecord is 269 bytes");

#define QZ_BUS_KIND_FLEXRAY 0
#define QZ_BUS_KIND_CAN1 1
#define QZ_BUS_KIND_CAN2 2
#define QZ_BUS_KIND_CAN3 3
#define QZ_BUS_FLEXRAY_A 1
#define QZ_BUS_FLEXRAY_B 2
#define QZ_BUS_ID_EXTENDED 0x80000000u

/* Capacity of the record buffer passed to drv_getFLEXRAY, in records (about 4.4 MB). */
#define QZ_DRV_BUS_RECORDS 16384

/* Records written into buffer (at most QZ_DRV_BUS_RECORDS), FlexRay and CAN frames mixed
 * in the order received; 0 or less: none. */
typedef int (*DRV_GETFLEXRAY)(uint8_t* buffer);
/* Bound with the others, never called. */
typedef int (*DRV_GETCAN)(void);

/* ---- MGC amplifier system ("MGC.DLL") ------------------------------------------------ */

/* The amplifier channels of a start: the record numbers of those at the first rate and of
 * those at the second rate (each list in record order), the divider first / second rate
 * and the 32-bit flag (non-zero: two words a value). Frames: one value per channel of
 * both lists, in ascending record order, every frame at the first rate; the result is not
 * used. */
typedef int (*DRV_INIT_MGC)(int firstCount, int secondCount, const int32_t* firstList,
                            const int32_t* secondList, int divider, int wide);
/* Opens the connection to the amplifiers: 1, the NT flag, the interface (0 parallel port,
 * 1 network) and the network address ("192.168.0.10"); the result is not used. */
typedef int (*DRV_OPENMGC)(int one, int platformNT, int interfaceKind, const char* address);
typedef void (*DRV_CLOSEMGC)(void);
/* One ASCII command, ended by a line feed. */
typedef void (*DRV_WRITEMGC)(const char* command);
/* The amplifiers' answer to the last command into buffer (capacity bytes): its length in
 * *length, at most capacity; *status is the plug-in's and not used. 0 when an answer
 * was read; the text is not ended by a zero byte. */
typedef int (*DRV_READMGC)(char* buffer, int32_t* status, int32_t* length, int capacity);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QZ_PLUGIN_API_H */
