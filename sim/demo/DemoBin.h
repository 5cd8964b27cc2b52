/* The replay file "demo.bin" of the demonstration device's plug-in (DEMO.so).
 *
 * Layout, all numbers little-endian:
 *   offset  0  8 bytes  signature "QZDEMO1\0"
 *   offset  8  uint32   header size in bytes (32; the samples start there)
 *   offset 12  uint32   channels per frame (32)
 *   offset 16  uint32   frames (the replay loops after the last one)
 *   offset 20  12 bytes reserved, 0
 *   then       frames x channels signed 16-bit words, frame after frame, channel after
 *              channel within a frame (interleaved, as drv_getdata delivers them)
 * A raw word w stands for w x 20 / 65,536 volts over the demonstration device's default
 * range of -10 to +10 V (raw -32,768 is -10 V, raw 0 is 0 V).
 *
 * Shared by the generator, the plug-in and the tests, so that all three read one layout.
 * Plain C (the plug-in side of the contract is C).
 */
#ifndef QZ_DEMO_BIN_H
#define QZ_DEMO_BIN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define QZ_DEMO_SIGNATURE "QZDEMO1" /* with its terminating zero: 8 bytes */
#define QZ_DEMO_HEADER_SIZE 32u
#define QZ_DEMO_CHANNELS 32u
#define QZ_DEMO_FRAMES 48000u
/* Most channels and frames a replay file may have (the plug-in refuses larger ones). */
#define QZ_DEMO_MAX_CHANNELS 2048u
#define QZ_DEMO_MAX_BYTES (512u * 1024u * 1024u)

/* Environment variable of the plug-in: set to anything but "" or "0", drv_getdata hands
 * out as many frames as the raw buffer holds at every call instead of pacing them by the
 * sample interval (benchmarks, fast tests). Read at drv_init. */
#define QZ_DEMO_UNPACED_ENV "QZ_DEMO_UNPACED"

typedef struct QzDemoBin {
  uint32_t channels;
  uint32_t frames;
  const unsigned char* data; /* the frames x channels words (read them with QzDemoSample) */
} QzDemoBin;

static inline uint32_t QzDemoGet32(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static inline void QzDemoPut32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)(v & 0xFFu);
  p[1] = (unsigned char)((v >> 8) & 0xFFu);
  p[2] = (unsigned char)((v >> 16) & 0xFFu);
  p[3] = (unsigned char)((v >> 24) & 0xFFu);
}

/* Checks a whole file in memory. 0 and *out filled when it is a replay file; otherwise a
 * negative code and *reason (static text) says what is wrong:
 *   -3 too short for the header or the signature differs
 *   -4 header size, channel or frame count out of range
 *   -5 the size does not match header + frames x channels words (cut short or too long) */
static inline int QzDemoParse(const unsigned char* data, size_t size, QzDemoBin* out,
                              const char** reason) {
  if (size < QZ_DEMO_HEADER_SIZE || memcmp(data, QZ_DEMO_SIGNATURE, 8) != 0) {
    *reason = "not a demo.bin file (signature)";
    return -3;
  }
  {
    const uint32_t header = QzDemoGet32(data + 8);
    const uint32_t channels = QzDemoGet32(data + 12);
    const uint32_t frames = QzDemoGet32(data + 16);
    uint64_t bytes;
    if (header < QZ_DEMO_HEADER_SIZE || header > size || channels == 0 ||
        channels > QZ_DEMO_MAX_CHANNELS || frames == 0) {
      *reason = "header size, channel count or frame count out of range";
      return -4;
    }
    bytes = (uint64_t)header + (uint64_t)channels * (uint64_t)frames * 2u;
    if (bytes != (uint64_t)size) {
      *reason = "file size does not match the header (cut short or damaged)";
      return -5;
    }
    out->channels = channels;
    out->frames = frames;
    out->data = data + header;
  }
  return 0;
}

/* Word c of frame f (both within range). */
static inline int16_t QzDemoSample(const QzDemoBin* bin, uint32_t frame, uint32_t channel) {
  const unsigned char* p = bin->data + ((size_t)frame * bin->channels + channel) * 2u;
  return (int16_t)(uint16_t)((uint16_t)p[0] | (uint16_t)((uint16_t)p[1] << 8));
}

#endif /* QZ_DEMO_BIN_H */
