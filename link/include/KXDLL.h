/* KXDLL, the shared-memory link between the recorder, the display and outside programs.
 *
 * Usable from C and C++. Outside programs written in C use the EX_ functions and
 * KX_ReadCommand; the KX_ family is C++ (its exported names carry the argument types).
 *
 * Texts returned by the link are copies of the shared memory's fields, each ending inside
 * its field, in a buffer of the calling thread per function: copy them before calling the
 * same function again on that thread, never free them. Texts passed in are 8-bit
 * (Windows-1252) and cut to their field. Nothing is allocated for the caller.
 * Out-of-range arguments (channel, client, output index, blob range, counts above a ring's
 * capacity) are ignored: nothing is written, 0 or false comes back. The same holds for
 * whatever the shared memory itself holds: a channel count or position that cannot be
 * right reads as no channels or nothing new, and the rings lie where the layout rule puts
 * them, whatever the records' offset and capacity fields say.
 *
 * Where the link lives. Every process of one user that loads the library, with the same
 * value of the environment variable QZ_INSTANCE (or none), meets in the same two POSIX
 * shared memory objects, "/dllmemfilemap.<uid><suffix>" (67,110,192 bytes) and
 * "/dllmemfilemapblob.<uid><suffix>" (1,000,000 bytes), <uid> being the effective user id
 * in decimal and <suffix> "" without QZ_INSTANCE, else "-" and its value with every
 * character other than A-Z, a-z, 0-9, '_' and '.' made '_'. An object of that name that
 * belongs to another user is never used: the name with "~1" to "~15" appended is taken
 * instead, the first of these that a process of the user has attached, else the first
 * that does not exist. Attach and detach are decided under the lock file
 * "dllmemfilemap.guard" (and "dllmemfilemapblob.guard") in the runtime folder:
 * $XDG_RUNTIME_DIR/qz<suffix>, else /tmp/qz-<uid><suffix>, by the same rule when another
 * user has that folder; mode 0700. Each attached process holds a shared flock on the
 * object itself; the last to detach removes it, and the next attach of any instance
 * removes the objects that nobody holds any more (left by killed programs).
 */
#ifndef KXDLL_H
#define KXDLL_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdbool.h>
#include <stdint.h>
#endif

#define KXDLL_API __attribute__((visibility("default")))

/* Both enumerations are 32-bit; in C++ their type is fixed to int so that any value a
 * caller passes (and the link then checks) is a valid value of the type. */
#ifdef __cplusplus
#define KXDLL_ENUM_BASE : int
#else
#define KXDLL_ENUM_BASE
#endif

/* Client index of the link: each has its own read and freeze positions per channel. */
enum KXCLIENT KXDLL_ENUM_BASE {
  KXCLIENT_DISPLAY = 0,
  KXCLIENT_OUTSIDE1 = 1,
  KXCLIENT_OUTSIDE2 = 2,
  KXCLIENT_OUTSIDE3 = 3,
  KXCLIENT_RECORDER = 4
};

/* The command slot; 0 is a free slot. Other values are agreed between the programs
 * that use the slot. */
enum ECOMMAND KXDLL_ENUM_BASE { ECOMMAND_NONE = 0 };

#ifndef __cplusplus
typedef enum KXCLIENT KXCLIENT;
typedef enum ECOMMAND ECOMMAND;
#endif

/* How long an EX_ command waits for the recorder to handle it, in milliseconds. */
#define KXDLL_EXCOMMAND_TIMEOUT_MS 30000

/* Window handles are the platform's 32-bit numbers (fw::Hwnd). */
typedef uint32_t KXHWND;

#ifdef __cplusplus
extern "C" {
#endif

/* The command text, the text argument of every inter-program message. */
KXDLL_API const char* KX_ReadCommand(void);

KXDLL_API void EX_Register(int client, KXHWND hwnd);
KXDLL_API int EX_GetChannelCount(void);
/* Buffers must hold 10 (Mstnr), 256 (name) and 20 (unit) bytes; NULL skips a field. */
KXDLL_API void EX_GetChannelDef(int channel, int* pchan, char* mstnr, char* name, char* unit);
/* Freezes the client, then the smallest available count over all channels
 * (1,000,000,000 when there are no channels; 0 for an invalid client). */
KXDLL_API int EX_GetDataAvailable(int client);
/* Reads count 4-byte values from the frozen read position (as KX_ReadChan); returns 0. */
KXDLL_API int EX_GetData(int client, int channel, void* dest, int count);
/* Values of the channel lost to the client directly before those available at its last
 * freeze (as KX_GetLostValues); 0 when it kept up. */
KXDLL_API long long EX_GetDataLost(int client, int channel);

/* Commands to the recorder: message 0xB83 sent to the window registered as client 4,
 * wParam 1 open the configuration, 2 set data folder and file name (both texts travel in
 * the command text), 3 start (lParam = argument), 4 stop. True once the recorder has
 * handled it; false when no recorder window is registered, the window is gone, or it did
 * not handle the command within KXDLL_EXCOMMAND_TIMEOUT_MS. */
KXDLL_API bool EX_LoadConfig(const char* path);
KXDLL_API bool EX_SetDataPath(const char* folderAndFile);
KXDLL_API bool EX_Start(int argument);
KXDLL_API bool EX_Stop(void);

#ifdef __cplusplus
} /* extern "C" */

/* Registration and flags. */
KXDLL_API void KX_Register(KXCLIENT client, KXHWND hwnd);
KXDLL_API void KX_SetMemPointer();
KXDLL_API void KX_Skorva(bool present);
KXDLL_API bool KX_IsSkorvaThere();
KXDLL_API void KX_Run(bool running);
KXDLL_API bool KX_IsRunning();

/* Channel publication (the recorder). */
KXDLL_API void KX_SetNrOfChan(int count);
KXDLL_API void KX_SetXUnit(const char* unit);
KXDLL_API const char* KX_GetXUnit();
KXDLL_API void KX_SetChanDef(int channel, int pchan, const char* mstnr, const char* name,
                             const char* unit, const char* polarity, double clkrate, double range1,
                             double range2, double range3, double range4, int digMsk);
KXDLL_API void KX_SetChanName(int channel, const char* name);
KXDLL_API void KX_SetChanUnit(int channel, const char* unit);
KXDLL_API void KX_SetChanPolarity(int channel, const char* polarity);
KXDLL_API void KX_SetChanClk(int channel, double clkrate);

/* Channel queries. */
KXDLL_API int KX_GetNrOfChan();
KXDLL_API const char* KX_GetChanName(int channel);
KXDLL_API const char* KX_GetChanMstnr(int channel);
KXDLL_API const char* KX_GetChanUnit(int channel);
KXDLL_API int KX_GetChanPChan(int channel);
KXDLL_API double KX_GetChanClkrate(int channel);
KXDLL_API int KX_GetDigMsk(int channel);
KXDLL_API void KX_GetChanRange(int channel, double& range1, double& range2, double& range3,
                               double& range4);
/* Buffers must hold 10, 256, 20 and 82 bytes; ranges 3 and 4 are not returned. */
KXDLL_API void KX_GetChanDef(int channel, int* pchan, char* mstnr, char* name, char* unit,
                             char* polarity, double* clkrate, double* range1, double* range2,
                             int* digMsk);

/* Samples, writer side (one writer per ring). */
KXDLL_API void KX_WriteChanOneFloatValue(int channel, const void* value);
KXDLL_API void KX_WriteChan(int channel, const void* values, int count);
KXDLL_API void KX_WriteChanFloat(int channel, const float* values, int count);

/* Samples, reader side: freeze, count and read per channel, defrost. */
KXDLL_API void KX_FreezeBuffers(KXCLIENT client);
KXDLL_API void KX_DefrostBuffers();
KXDLL_API int KX_CheckChan(KXCLIENT client, int channel);
KXDLL_API int KX_ReadChan(KXCLIENT client, int channel, void* dest, int count);
KXDLL_API int KX_ReadChanFromEnd(KXCLIENT client, int channel, void* dest, int count);
/* A client that falls behind by more than a ring holds is lapped: its freeze skips to the
 * oldest value the ring still holds (and one more, which the writer overwrites next), and
 * this gives how many values it lost there, directly before the values available at the
 * freeze (or, after KX_ReadChanEx, before the values it read); 0 when nothing was lost. */
KXDLL_API long long KX_GetLostValues(KXCLIENT client, int channel);
/* Live variants, against the writer's current position. */
KXDLL_API int KX_CheckChanEx(KXCLIENT client, int channel);
KXDLL_API void KX_ResetBuffer(KXCLIENT client, int channel);
KXDLL_API int KX_ReadChanEx(KXCLIENT client, int channel, void* dest, int count, int newest);

/* Command text, command slot and state text. */
KXDLL_API void KX_WriteCommand(const char* text);
KXDLL_API bool KX_SetCommand(ECOMMAND command);
KXDLL_API ECOMMAND KX_GetCommand();
KXDLL_API bool KX_IsCommandDone();
KXDLL_API void KX_QuitCommand();
KXDLL_API void KX_SetState(const char* text);
KXDLL_API const char* KX_GetState();

/* Analog outputs 0..31. */
KXDLL_API void KX_Analogout(int index, double volts);
KXDLL_API bool KX_AnalogoutState(int index);
KXDLL_API double KX_AnalogoutGet(int index);

/* The free 1,000,000-byte blob mapping. */
KXDLL_API void KX_WriteBlob(const void* source, int offset, int length);
KXDLL_API void KX_ReadBlob(void* dest, int offset, int length);

/* Exported for programs that name them; they carry nothing. */
class KXDLL_API CKXDLL {
public:
  CKXDLL();
  CKXDLL& operator=(const CKXDLL& other);
};
extern KXDLL_API int nKXDLL;

#endif /* __cplusplus */

#endif /* KXDLL_H */
