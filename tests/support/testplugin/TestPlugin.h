/* The test plug-in TESTPLUGIN.so (bare name "TESTPLUGIN.DLL"): a hardware plug-in with the
 * demonstration device's drv_init that replays a known ramp on every channel.
 *
 * Channel e (position in the ChanInfo table) at frame f delivers
 *   one word:  (int16_t)(e * 1000 + f)             (wraps every 65,536 frames)
 *   two words: (int32_t)(e * 1000000 + f), low word first
 * or, when a pattern is set for the channel, the pattern's values in turn.
 * Unpaced by default: every drv_getdata after drv_run hands out up to framesPerCall
 * frames until totalFrames were delivered, then 0. Paced: the frames that the sample
 * interval given to drv_init allows since drv_run (monotonic clock).
 *
 * Tests reach the controls below through the same library the card loaded (a second
 * load of the same file gives the same object). TESTPLUGIN_NOGETDATA.so is the same
 * library without drv_getdata, for binds that must fail.
 */
#ifndef QZ_TESTPLUGIN_H
#define QZ_TESTPLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

static inline int16_t QzTestRamp16(int channel, int64_t frame) {
  return (int16_t)(uint16_t)((uint32_t)(channel * 1000 + frame) & 0xFFFFu);
}
static inline int32_t QzTestRamp32(int channel, int64_t frame) {
  return (int32_t)(uint32_t)((uint64_t)((int64_t)channel * 1000000 + frame) & 0xFFFFFFFFu);
}

/* Control entry points and their types (looked up by tests with the library loader). */
typedef struct QzTestPluginConfig {
  int32_t framesPerCall;   /* frames per drv_getdata at most (default 1000) */
  int64_t totalFrames;     /* frames in all, -1 endless (default -1) */
  int64_t failAfterFrames; /* after this many frames drv_getdata returns failCode; -1 never */
  int32_t failCode;        /* negative result of the failure (default -1) */
  int32_t paced;           /* 1: deliver by the sample interval and the clock */
  int32_t oneValue;        /* raw value drv_getonevalue returns (default 1234) */
  int32_t splitWords;      /* > 0: a call hands out at most this many words, so that frames
                              are cut across calls (default 0: whole frames) */
  int32_t oneValueStep;    /* not 0: drv_getonevalue gives oneValue + 1000 x channel +
                              oneValueStep x the calls so far, so values differ by channel
                              and change with every reading (default 0: always oneValue) */
} QzTestPluginConfig;

typedef struct QzTestPluginState {
  int32_t initCalls, runCalls, stopCalls, getdataCalls;
  int32_t nChannels;      /* of the last drv_init */
  double interval;        /* of the last drv_init */
  char path[256];         /* of the last drv_init */
  int32_t sourceRows[16]; /* ChanInfo.nSourceRow of the first channels */
  int32_t kinds[16];      /* ChanInfo.nKind of the first channels */
  int64_t framesDelivered;
  double analogOut[4]; /* last volts of drv_analogout per output */
  int32_t lastOneValueChannel;
  int32_t oneValueCalls;
} QzTestPluginState;

typedef void (*QZ_TESTPLUGIN_CONFIGURE)(const QzTestPluginConfig* config);
typedef void (*QZ_TESTPLUGIN_GETSTATE)(QzTestPluginState* state);
/* Words per ChanInfo channel (1 or 2; default 1). */
typedef void (*QZ_TESTPLUGIN_SETWORDS)(int channel, int words);
/* Back to the defaults, counters cleared (patterns too). */
typedef void (*QZ_TESTPLUGIN_RESET)(void);
/* Channel delivers values[f % count] at frame f in place of its ramp (the low 16 bits for a
 * one-word channel); count 0 goes back to the ramp. At most QZ_TESTPLUGIN_MAX_PATTERN. */
#define QZ_TESTPLUGIN_MAX_PATTERN 65536
typedef void (*QZ_TESTPLUGIN_SETPATTERN)(int channel, const uint32_t* values, int count);

#ifdef __cplusplus
}
#endif

#endif /* QZ_TESTPLUGIN_H */
