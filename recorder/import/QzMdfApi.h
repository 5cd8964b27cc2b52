/* The agreement with QZMDF.DLL, the outside library that reads MDF 3 files.
 *
 * The data-file reader loads the library by its Windows name "QZMDF.DLL" from the program
 * folder (on Linux the shared object QZMDF.so there) and binds these four entry points by
 * name. Both sides include this header; it is plain C so that the library may be built
 * by any compiler. Only what is written here is relied upon.
 *
 * - MDF_FileOpen(file name): the name is an operating-system file name (UTF-8 bytes on
 *   Linux). A handle greater than 0, or 0 or less when the file cannot be read.
 * - MDF_FileClose(handle): forgets the handle; unknown handles are ignored.
 * - MDF_GetChannelInfo(handle, infos, text, timeText, dateText, options): fills one
 *   record per channel (at most QZMDF_MAX_CHANNELS), the comment text (at most
 *   QZMDF_TEXT_SIZE bytes with its zero) and the start time "HH:MM:SS" and date
 *   "DD:MM:YYYY" (at most QZMDF_TIME_SIZE bytes each with the zero); the caller passes 1
 *   as options. The result is the number of records filled, negative on an error.
 *   The comment text: header lines of key, colon and value separated by tabs, then
 *   optionally the byte 0x01 and the free file comment.
 * - MDF_GetWerte(handle, out, ref1, ref2, first, count): the physical values of the
 *   channel named by the two reference numbers of its record, from value index first,
 *   as 32-bit floats. At most count values are written; the result is the number
 *   written (fewer at the end of the channel), negative on an error.
 *
 * Texts inside the records are 8-bit text in the Windows-1252 code page.
 */
#ifndef QZ_MDF_API_H
#define QZ_MDF_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZMDF_MAX_CHANNELS 4096
#define QZMDF_TEXT_SIZE 4096
#define QZMDF_TIME_SIZE 32
#define QZMDF_OPTIONS_ALL 1

/* One channel: 1,160 bytes. */
typedef struct QZMDF_CHANNELINFO {
  char name[80];        /* zero-terminated */
  char unit[20];        /* zero-terminated */
  int32_t valueCount;   /* number of values */
  float sampleInterval; /* seconds, 0 when unknown */
  int32_t ref1;         /* reference numbers, passed back to MDF_GetWerte */
  int32_t ref2;
  uint8_t reserved1[16];
  int32_t kept; /* kept with the channel, not used by the reader */
  uint8_t reserved2[1024];
} QZMDF_CHANNELINFO;

typedef int (*QZMDF_FileOpen)(const char* fileName);
typedef void (*QZMDF_FileClose)(int handle);
typedef int (*QZMDF_GetChannelInfo)(int handle, QZMDF_CHANNELINFO* infos, char* text,
                                    char* timeText, char* dateText, int options);
typedef int (*QZMDF_GetWerte)(int handle, float* out, int ref1, int ref2, int first, int count);

/* The library's side declares its exports through these, so that its definitions are
 * checked against the agreement. */
#ifdef QZMDF_BUILDING_LIBRARY
#define QZMDF_EXPORT __attribute__((visibility("default")))
QZMDF_EXPORT int MDF_FileOpen(const char* fileName);
QZMDF_EXPORT void MDF_FileClose(int handle);
QZMDF_EXPORT int MDF_GetChannelInfo(int handle, QZMDF_CHANNELINFO* infos, char* text,
                                    char* timeText, char* dateText, int options);
QZMDF_EXPORT int MDF_GetWerte(int handle, float* out, int ref1, int ref2, int first, int count);
#endif

#ifdef __cplusplus
}
static_assert(sizeof(QZMDF_CHANNELINFO) == 1160, "QZMDF channel record size");
static_assert(offsetof(QZMDF_CHANNELINFO, valueCount) == 100, "QZMDF record layout");
static_assert(offsetof(QZMDF_CHANNELINFO, sampleInterval) == 104, "QZMDF record layout");
static_assert(offsetof(QZMDF_CHANNELINFO, ref1) == 108, "QZMDF record layout");
static_assert(offsetof(QZMDF_CHANNELINFO, ref2) == 112, "QZMDF record layout");
static_assert(offsetof(QZMDF_CHANNELINFO, kept) == 132, "QZMDF record layout");
#endif

#endif
