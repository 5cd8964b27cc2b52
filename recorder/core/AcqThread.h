// The acquisition thread: the worker that runs while the recorder measures.
//
// A card class's start creates it (after the base start and drv_init, with the running
// flag set, before drv_run) with StartAcquisitionThread. The thread polls drv_getdata,
// assembles frames, converts every channel by its divider, kind, gain and offset, writes
// the values into the link's rings, forwards the link's analog outputs to the plug-in,
// evaluates the start and stop triggers with the pre-trigger ring, writes the samples in
// blocks into the data file, walks a ring of files, and carries out the window thread's
// file switch and close requests. It reads the tables the card laid out in g_Acq (see
// AcqTables.h and docs/acq.md).
//
// It reports to the window thread only by posts to the card's form view:
//   WM_ACQ_END        wParam an AcqEndReason, lParam 0 or the id of a text (the reason of a
//                     failure) that CCard::TakeAcqText hands out once. The window thread
//                     then calls CCard::Stop, which joins the thread and returns false for a
//                     failed measurement.
//   WM_ACQ_FILE_DONE  after each finished file when ZarveskAutoStart is 2: wParam the file's
//                     number, lParam the id of a copy of its name (CCard::TakeAcqText).
//   WM_ACQ_FILENO     from CCard::NextRingFile: wParam the next file number.
// It never waits for the window thread and never shows a message box; after its end
// post it touches the card no more.
#pragma once

#include <cstdint>

#include "Clock.h"
#include "MessageBus.h"

class CCard;

// wParam of WM_ACQ_END.
enum AcqEndReason : fw::WParam {
  ACQ_END_NORMAL = 0,          // stop, duration or last file of a ring
  ACQ_END_PLUGIN_FAILED = 1,   // drv_getdata gave a negative result (text "Werte:%d\n")
  ACQ_END_STORAGE_FAILED = 2,  // a data-file write, seek, creation or close failed
  ACQ_END_SETUP_FAILED = 3,    // the acquisition tables do not describe a measurement
};

// The worker; runs until the measurement ends. The card outlives it (CCard::Stop joins).
void AcquisitionThread(CCard* card);

// Starts the worker into card->m_AcqThread at the given priority (applied where the system
// allows). False, with nothing started, when no thread can be created.
bool StartAcquisitionThread(CCard* card, fw::ThreadPriority priority = fw::ThreadPriority::Highest);

// How often the thread puts the block being filled on the disk and describes the file
// (DataFileSync.h): every second; 0 never (only the benchmark of the path without it).
void SetDataFileSyncInterval(int milliseconds);

// The video recorder's hand-shake message (sent when the start trigger's ring is
// finished, wParam 4, lParam the frame at which the file's frames begin).
inline constexpr std::uint32_t WM_VIDEO_HANDSHAKE = 0x7E8;
inline constexpr const char* kVideoProgramClass = "LorcamWnd";
