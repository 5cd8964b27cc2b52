// The checks before a start with their messages, the acquisition set-up, and the base
// start and stop on the test plug-in, the real link and real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>

#include "CardMessages.h"
#include "KXDLL.h"
#include "Library.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "Sound.h"
#include "SoundInput.h"
#include "TestCard.h"
#include "TestPlugin.h"
#include "TestWorld.h"
#include "Wnd.h"

namespace {

// True for folders as well as files, since stat only has to succeed.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class CardStart : public ::testing::Test {
protected:
  // The base for all tests here: 1 s at 1 ms gives 1000 frames. Rows 0 and 3 are on and become
  // acquisition channels 0 and 1, so a row and its channel index can be told apart. The language
  // is set each time because the messages are compared word by word and one test switches to
  // German.
  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    dir = qztest::MakeTempDir("start");
    card.MessPath = dir + "/";
    card.SetClock("1", "msec", "", false, false);
    card.Messdauer = 1.0;
    card.m_Records[0].bEin = true;
    card.m_Records[3].bEin = true;
    for (CChanDef& d : card.m_Records) {
      d.strVon = "-10";
      d.strBis = "10";
    }
  }
  // The last argument marks a real start, which may ask about old files and remove them; a mere
  // check passes false. The message is emptied first so that a text from an earlier call cannot
  // pass for a new one.
  bool Prepare() {
    message.clear();
    return card.PrepareChannels(count, message, true);
  }

  // Declared before the card and therefore destroyed after it, so messages are still caught while
  // the card goes away.
  qztest::CardMessages told;
  CTestCard card;
  std::string dir, message;
  int count = 0;
};

TEST_F(CardStart, NoChannelsGivesTheRowCount) {
  card.m_Records[0].bEin = card.m_Records[3].bEin = false;
  EXPECT_FALSE(Prepare());
  // With nothing switched on, the count carries the size of the table and not 0.
  EXPECT_EQ(count, CTestCard::kRows);
}

TEST_F(CardStart, DataFolderMustBeWritable) {
  card.MessPath = dir + "/missing/";
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message,
            "Please control the path for your data files or check your access "
            "rights for this path.");
  qztest::WriteFile(dir + "/plain", "x");
  card.MessPath = dir + "/plain";
  EXPECT_FALSE(Prepare()) << "a file is no folder";
  // Storage mode 0 writes no file, so the same path that was just refused is now accepted.
  card.StorageMode = 0;
  EXPECT_TRUE(Prepare()) << message << ": without storing the folder does not matter";
}

TEST_F(CardStart, AnExistingFileIsKeptUnlessTheUserSaysYes) {
  const std::string file = dir + "/test.kdt";
  ASSERT_TRUE(qztest::WriteFile(file, "old"));
  // The answer is set before the call because the question is asked inside it. "No" keeps the file
  // and ends the preparation with a message; "yes" removes the file at once, before any
  // measurement starts.
  told.AnswerNext(false);
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message, "PLease change name of measurement file.");
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_EQ(told.LastText(), "Existing data file, delete ?\n" + file) << "the file is named";
  EXPECT_EQ(told.All()[0].kind, CCardMessage::kQuestion);
  EXPECT_TRUE(Exists(file));

  told.AnswerNext(true);
  EXPECT_TRUE(Prepare()) << message;
  EXPECT_FALSE(Exists(file));
}

// The check of an open (and the configuration check) neither asks nor removes: only a
// start replaces recordings.
TEST_F(CardStart, ACheckTouchesNoFile) {
  const std::vector<std::string> files = {dir + "/test.kdt", dir + "/xtest.kdt",
                                          dir + "/xrun03.kdt", dir + "/run03.kdt"};
  for (const std::string& f : files) ASSERT_TRUE(qztest::WriteFile(f, "old"));
  // Covers the four ways a name is treated: plain or beginning with x, and single or numbered.
  // Each has a matching file in the folder, and number 03 lies within 0 to 9.
  for (const char* name : {"test", "xtest", "xrun##", "run##"}) {
    SCOPED_TRACE(name);
    card.MessDatei = name;
    card.AnzahlDateien = 9;
    message.clear();
    EXPECT_TRUE(card.PrepareChannels(count, message, false)) << message;
  }
  EXPECT_EQ(told.Count(), 0u);
  for (const std::string& f : files) EXPECT_TRUE(Exists(f)) << f;
}

TEST_F(CardStart, ScratchFilesAreReplacedWithoutAQuestion) {
  // A name that begins with x marks a scratch file, which a start removes without asking. The same
  // file without the x would raise the question.
  card.MessDatei = "xtest";
  ASSERT_TRUE(qztest::WriteFile(dir + "/xtest.kdt", "old"));
  EXPECT_TRUE(Prepare()) << message;
  EXPECT_EQ(told.Count(), 0u);
  EXPECT_FALSE(Exists(dir + "/xtest.kdt"));

  card.MessDatei = "xrun##";
  // The numbers run from CurrentNo, 0 here, up to and including 9, so run 09 has to go as well.
  card.AnzahlDateien = 9;
  for (const char* n : {"/xrun00.kdt", "/xrun04.kdt", "/xrun09.kdt"})
    ASSERT_TRUE(qztest::WriteFile(dir + n, "old"));
  EXPECT_TRUE(Prepare()) << message;
  EXPECT_EQ(told.Count(), 0u);
  EXPECT_FALSE(Exists(dir + "/xrun04.kdt"));
  EXPECT_FALSE(Exists(dir + "/xrun09.kdt"));
}

TEST_F(CardStart, AnOccupiedNumberRangeIsAskedForAsAWhole) {
  // A '%' in the folder is part of the name, not a format.
  const std::string folder = dir + "/100%d %s";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  card.MessPath = folder + "/";
  card.MessDatei = "run##";
  // The range begins at the current number: 02 to 09. File 05 lies inside and triggers the
  // question, while 01 comes before the range and has to survive even a "yes".
  card.CurrentNo = 2;
  card.AnzahlDateien = 9;
  ASSERT_TRUE(qztest::WriteFile(folder + "/run05.kdt", "old"));
  ASSERT_TRUE(qztest::WriteFile(folder + "/run01.kdt", "before the range"));
  told.AnswerNext(false);
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(told.LastText(), "In the file name range from\n" + folder + "/run02.kdt\nto\n" +
                                  folder + "/run09.kdt\nare existing files.\nDelete them?");
  EXPECT_TRUE(Exists(folder + "/run05.kdt"));
  told.AnswerNext(true);
  EXPECT_TRUE(Prepare()) << message;
  EXPECT_FALSE(Exists(folder + "/run05.kdt"));
  EXPECT_TRUE(Exists(folder + "/run01.kdt"));
}

TEST_F(CardStart, AClockIsNeededAndTheDurationMustHoldOneSample) {
  for (const char* rate : {"0", "-1"}) {
    card.SetClock(rate, "msec", "", false, false);
    EXPECT_FALSE(Prepare()) << rate;
    EXPECT_EQ(message, "Please define a clockrate.");
  }
  card.SetClock("1", "msec", "", false, false);
  // Half a millisecond at a 1 ms clock would give a file without a single frame.
  card.Messdauer = 0.0005;
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message, "The measuring time is shorter than one sample interval.");
  card.StorageMode = 0;
  EXPECT_TRUE(Prepare()) << "without storing the measurement runs until it is stopped";
  fw::SetUiLanguage(fw::Language::German);
  card.StorageMode = 1;
  card.SetClock("0", "msec", "", false, false);
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message, "Bitte definieren Sie eine Taktrate.");
}

TEST_F(CardStart, TheFileMustFitOnTheDisk) {
  card.SetClock("1", "usec", "", false, false);
  // 1e9 s at 1 µs are 1e15 frames; with two channels of 2 bytes that is 4e15 bytes, more than a
  // disk can be expected to have free.
  card.Messdauer = 1e9;
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message, "No more free bytes on disk for the defined file length");
}

TEST_F(CardStart, NumberedFilesNeedADividerOfTheFrameCount) {
  card.MessDatei = "run##";
  card.AnzahlDateien = 5;
  // 1000 is not divisible by 7 or 6 but by 5, which is why 5 is offered. 8 passes because 1000 / 8
  // = 125 leaves no rest.
  card.Teiler = 7;  // 1000 frames: 5 is the largest divider below 7 that fits
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message,
            "The subclock divider doesn't match to measurement time and sampling rate.\n"
            "Sequential measured data files can not be precisely merged together.\n"
            "Divider  5 is the next matching smaler divider.");
  card.Teiler = 8;
  EXPECT_TRUE(Prepare()) << message;
}

TEST_F(CardStart, BlockLayoutsThatDoNotFitAreRefused) {
  for (int r = 0; r < 6; ++r) card.m_Records[r].bEin = true;
  struct Case {
    std::vector<int> dividers;
    bool fits;
    int framesPerBlock;
  };
  // A block holds at most 16384 frames and has to be a multiple of every divider. For 1, 3 and 5
  // the common multiple is 15, and 1092 * 15 = 16380 is the largest that fits. The last pair has
  // no common factor, so its multiple is the product 2147580963, which a signed 32-bit number
  // cannot hold.
  const Case cases[] = {
      {{1, 3, 5, 1, 3, 5}, true, 16380},
      {{1, 1, 1, 1, 1, 1}, true, 16384},
      {{2, 4, 8, 16, 1, 1}, true, 16384},
      {{2, 3, 5, 7, 11, 13}, false, 0},        // 30030 frames: no whole block
      {{46341, 46343, 1, 1, 1, 1}, false, 0},  // above 2^31 in 32 bits
  };
  for (const Case& c : cases) {
    // The test card runs this hook inside PrepareChannels once the layout stands, so the dividers
    // can be replaced before they are checked. The hook is set anew for each case because it
    // refers to the current one.
    card.m_AfterLayout = [&] {
      for (int e = 0; e < 6; ++e) g_Acq.Chan[e].Divider = c.dividers[static_cast<std::size_t>(e)];
    };
    EXPECT_EQ(Prepare(), c.fits) << message;
    // A refused layout leaves 0 frames per block, not the value of the case before.
    EXPECT_EQ(g_Acq.nFramesPerBlock, c.framesPerBlock);
    if (!c.fits) {
      EXPECT_NE(message.find("16384"), std::string::npos) << message;
    }
  }

  // 200 channels of 32 bits at full rate need 13,107,200 bytes a block.
  card.m_AfterLayout = [] {
    // 200 channels * 16384 frames * 4 bytes = 13107200, above the limit of 12000000 that the
    // message also names.
    g_Acq.nAcqChannels = 200;
    for (int e = 0; e < 200; ++e) {
      g_Acq.Chan[e].Kind = 3;
      g_Acq.Chan[e].Divider = 1;
    }
  };
  EXPECT_FALSE(Prepare());
  EXPECT_NE(message.find("13107200"), std::string::npos) << message;
  EXPECT_NE(message.find("12000000"), std::string::npos) << message;
}

TEST_F(CardStart, TriggersNeedASwitchedOnChannelWithAGain) {
  card.TriggerKanalStart = 3;
  // The trigger is given by row 3, but the gain belongs to acquisition channel 1, the second row
  // that is switched on. A level is converted by dividing by the gain, so 0 cannot be accepted.
  card.m_AfterLayout = [] { g_Acq.Chan[1].Gain = 0.0; };
  card.m_Records[3].strName = "Kraft";
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message,
            "The trigger channel Kraft has a gain of 0: its trigger level cannot be "
            "converted.");
  card.m_AfterLayout = nullptr;
  EXPECT_TRUE(Prepare()) << message;

  card.TriggerKanalStart = -1;
  // A stored trigger row may have been switched off since. It then has no acquisition channel to
  // watch, so the start is refused with the number and name of the row.
  card.TriggerKanalStop = 5;  // stored earlier, switched off since
  card.m_Records[5].strMnr = "5";
  card.m_Records[5].strName = "aus";
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message, "The trigger channel 5 aus is not switched on.");

  // A digital word start trigger compares bits, without the gain.
  card.TriggerKanalStop = -1;
  card.TriggerKanalStart = 0;
  card.m_AfterLayout = [this] {
    g_Acq.Chan[0].Gain = 0.0;
    card.m_ChanInfo[0].nKind = QZ_CHAN_DIGITAL_WORD;
  };
  EXPECT_TRUE(Prepare()) << message;
}

TEST_F(CardStart, TriggerLevelsAreClampedToTheirIntegers) {
  card.TriggerKanalStart = 0;
  card.TriggerKanalStop = 3;
  // Levels far outside any integer. Converting such a double directly is undefined in C++, so the
  // value has to be limited before the cast, once for 32 and once for 16 bits.
  card.LevelStartTrigger = 1e12;
  card.LevelStopTrigger = -1e12;
  card.FlankStopTrigger = true;
  ASSERT_TRUE(Prepare()) << message;
  // Takes over the layout made by PrepareChannels and turns rows into channel indexes: row 0
  // becomes channel 0 and row 3 becomes channel 1.
  card.InitAcquisitionState();
  EXPECT_TRUE(g_Acq.StartTrigger.Armed);
  EXPECT_EQ(g_Acq.StartTrigger.Channel, 0);
  EXPECT_EQ(g_Acq.StartTrigger.Level32, INT32_MAX);
  EXPECT_EQ(g_Acq.StartTrigger.Level16, 32767);
  EXPECT_TRUE(g_Acq.StartTrigger.Rising);
  EXPECT_EQ(g_Acq.StopTrigger.Channel, 1);
  EXPECT_EQ(g_Acq.StopTrigger.Level32, INT32_MIN);
  EXPECT_EQ(g_Acq.StopTrigger.Level16, -32768);
  EXPECT_TRUE(g_Acq.StopTrigger.Rising);

  // Within the range: raw = trunc((L - Offset) / Gain); 2.5 V over -10..10 V is 8192.
  card.LevelStartTrigger = 2.5;
  card.InitAcquisitionState();
  EXPECT_EQ(g_Acq.StartTrigger.Level16, 8192);
  EXPECT_EQ(g_Acq.StartTrigger.Level32, 8192);
  EXPECT_EQ(g_Acq.nPreTriggerFrames, 1) << "SecVorTrigger 0 keeps one frame";
  EXPECT_EQ(g_Acq.PTBlocks, 1);
  EXPECT_EQ(g_Acq.nFramesPlanned.load(), 1000);

  // Digital word: the level moves to the start bit, the mask covers the bits.
  card.m_Records[0].strStartBit = "3";
  card.m_Records[0].strStopBit = "5";
  // The fraction is dropped, so 5.7 counts as 5 and is moved up by 3 bits to 40. Bits 3 to 5 give
  // the mask 0x38.
  card.LevelStartTrigger = 5.7;
  card.m_ChanInfo[0].nKind = QZ_CHAN_DIGITAL_WORD;
  card.InitAcquisitionState();
  EXPECT_EQ(g_Acq.StartTrigger.Mask, 0x38);
  EXPECT_EQ(g_Acq.StartTrigger.Level32, 5 << 3);
  // The stop bit is limited to the highest bit of the 32-bit word, so the mask covers bits 3 to
  // 31.
  card.m_Records[0].strStopBit = "99";  // no shift beyond the word
  card.InitAcquisitionState();
  EXPECT_EQ(static_cast<std::uint32_t>(g_Acq.StartTrigger.Mask), 0xFFFFFFF8u);
}

// The test plug-in's own view of what the card did, through the same loaded library.
QzTestPluginState PluginState() {
  // The counters live in the library itself and last only while something keeps it loaded. With no
  // other holder, this load would start from a new state. If the load fails, the zeroed state is
  // returned.
  fw::Library lib;
  QzTestPluginState s{};
  if (lib.Load("TESTPLUGIN.DLL"))
    lib.Function<QZ_TESTPLUGIN_GETSTATE>("qz_testplugin_getstate")(&s);
  return s;
}

class FormWindow : public fw::Wnd {};

TEST_F(CardStart, BaseStartAndStopWriteTheFileAndReleaseThePlugin) {
  FormWindow form;
  ASSERT_TRUE(form.Create(nullptr, fw::Rect(0, 0, 40, 40), 0));
  std::vector<fw::WParam> numbers;
  // The card reports the next file number to its form with this message; the handler only collects
  // what arrives.
  form.MapMessage(fw::WM_USER + 7, [&](fw::WParam n, fw::LParam) -> fw::LResult {
    numbers.push_back(n);
    return 0;
  });
  card.SetFormView(&form);
  card.MessDatei = "run##";
  card.AnzahlDateien = 9;
  // Row 3 is recorded at a quarter of the rate, so its clock is 4 ms and it takes 4096 of the
  // 16384 values in a block. 1000 frames divide by 4, so the numbered name is accepted.
  card.m_Records[3].bSubClk = true;
  card.Teiler = 4;
  card.m_Records[3].strName = "Zwei";
  ASSERT_TRUE(Prepare()) << message;
  EXPECT_EQ(KX_GetNrOfChan(), 2);
  // The display's channel 1 still knows the row it came from, which is 3.
  EXPECT_EQ(KX_GetChanPChan(1), 3);
  EXPECT_STREQ(KX_GetChanName(1), "Zwei");
  EXPECT_DOUBLE_EQ(KX_GetChanClkrate(1), 0.004);

  ASSERT_TRUE(card.Start());
  EXPECT_TRUE(card.IsRunning());
  EXPECT_TRUE(card.IsDriverLoaded());
  const std::string file = dir + "/run00.kdt";
  EXPECT_EQ(card.GetDataFileName(), file);
  EXPECT_STREQ(KX_ReadCommand(), file.c_str()) << "the display is told the file name";
  EXPECT_TRUE(Exists(file));
  // The plug-in must see each call once, and it gets the table rows of the two channels, 0 and 3,
  // along with the sample interval in seconds.
  QzTestPluginState s = PluginState();
  EXPECT_EQ(s.initCalls, 1);
  EXPECT_EQ(s.runCalls, 1);
  EXPECT_EQ(s.nChannels, 2);
  EXPECT_DOUBLE_EQ(s.interval, 0.001);
  EXPECT_EQ(s.sourceRows[0], 0);
  EXPECT_EQ(s.sourceRows[1], 3);
  EXPECT_EQ(s.kinds[1], QZ_CHAN_ANALOG);
  EXPECT_NE(std::string(s.path).find("/demo.bin"), std::string::npos);

  // What the thread would have done: some frames in the first block. The test keeps the
  // plug-in loaded across the stop to read what the stop called.
  g_Acq.nFramesInFile = 100;
  fw::Library keep;
  ASSERT_TRUE(keep.Load("TESTPLUGIN.DLL"));
  ASSERT_TRUE(card.Stop());
  EXPECT_FALSE(card.IsRunning());
  EXPECT_FALSE(card.IsDriverLoaded());
  EXPECT_EQ(card.m_pDrvGetData, nullptr) << "bound entry points are forgotten";
  EXPECT_EQ(PluginState().stopCalls, 1);
  EXPECT_EQ(card.CurrentNo, 1) << "the stop advances the number once";
  // The number reaches the window through the event loop, so the test has to wait for it. Exactly
  // one message is expected, as the number advances only once.
  ASSERT_TRUE(qztest::WaitUntil([&] { return numbers.size() == 1; }));
  EXPECT_EQ(numbers[0], 1u);

  const std::string bytes = qztest::ReadFile(file);
  const std::int64_t s16 = g_Acq.nBlockSize;
  // 16384 values for the full-rate channel and 4096 for the divided one, 2 bytes each, make 40960
  // bytes.
  EXPECT_EQ(s16, 16384 * 2 + 4096 * 2);
  // A block is written whole even when only 100 of its frames are filled. The file is the lead
  // block of 32 bytes, one block of 40960 bytes and the header at the end.
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(32 + s16) + card.GetHeaderText().size());
  // The length is given because the text contains zero bytes, at which a plain C string would end.
  EXPECT_EQ(bytes.substr(0, 8), std::string("PELN64\0\0", 8));
  std::int64_t h = 0;
  // Bytes 8 to 15 of the lead block hold the position of the header, here 32 + 40960 = 40992.
  // Copying the bytes avoids reading a 64-bit number through a pointer that may not be aligned.
  std::memcpy(&h, bytes.data() + 8, 8);
  EXPECT_EQ(h, 32 + s16);
  EXPECT_EQ(bytes.substr(static_cast<std::size_t>(h)), card.GetHeaderText());
  EXPECT_NE(card.GetHeaderText().find("\r\nframes:25\r\n"), std::string::npos)
      << "100 frames, a quarter of them for the divided channel";
  EXPECT_EQ(g_Acq.pBlockBuffer, nullptr) << "the block buffer goes with the stop";
}

TEST_F(CardStart, AStartThatFailsLeavesNothingRunning) {
  card.MessDatei = "run##";
  card.AnzahlDateien = 3;
  // The current number 4 lies beyond the last index 3, so the start ends before anything is
  // opened.
  card.CurrentNo = 4;
  EXPECT_FALSE(card.Start());
  EXPECT_EQ(told.LastText(), "Last file index reached.");
  EXPECT_FALSE(card.IsRunning());
  EXPECT_FALSE(card.IsDriverLoaded());

  card.CurrentNo = 0;
  card.MessPath = dir + "/gone/";
  // The check already fails for this folder. Start is called all the same, to show that it meets
  // the missing folder itself and releases the plug-in and the block buffer on the way out.
  ASSERT_FALSE(card.PrepareChannels(count, message, false));
  told.Clear();
  EXPECT_FALSE(card.Start()) << "the folder went after the checks";
  EXPECT_EQ(told.LastText(), "Can't open Datafile");
  EXPECT_FALSE(card.IsRunning());
  EXPECT_FALSE(card.IsDriverLoaded());
  EXPECT_EQ(g_Acq.pBlockBuffer, nullptr);

  card.m_strPluginName = "NOSUCHPLUGIN.DLL";
  card.MessPath = dir + "/";
  told.Clear();
  EXPECT_FALSE(card.Start());
  // The failed load is told once, and Start adds no second message of its own.
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_EQ(told.All()[0].caption, "Error");
  EXPECT_FALSE(card.IsRunning());
}

TEST_F(CardStart, RingOfFilesAdvancesTheNumber) {
  card.MessDatei = "run##";
  card.AnzahlDateien = 9;
  // Has to follow each change of MessDatei, since NextRingFile goes by the template to see whether
  // the name has a number field.
  card.BuildFileNameTemplate();
  struct Case {
    int current;
    int overwrite;
    int autoRestart;
    bool goesOn;
    int next;
  };
  // The number advances even without automatic restart; only going on needs it. Reaching 9 ends
  // the sequence unless overwriting is on, and then the number returns to 0: from 8 with
  // overwriting the next number is 0.
  const Case cases[] = {
      {0, 0, 1, true, 1},  {0, 0, 0, false, 1}, {8, 0, 1, false, 9},
      {9, 0, 1, false, 9}, {9, 1, 1, true, 0},  {8, 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    card.CurrentNo = c.current;
    card.OverwriteRing = c.overwrite;
    card.AutoRestart = c.autoRestart;
    EXPECT_EQ(card.NextRingFile(), c.goesOn) << c.current;
    EXPECT_EQ(card.CurrentNo, c.next) << c.current;
  }
  // A name without a number field has no sequence, so the call returns false and leaves the number
  // at 3.
  card.MessDatei = "test";
  card.BuildFileNameTemplate();
  card.CurrentNo = 3;
  EXPECT_FALSE(card.NextRingFile());
  EXPECT_EQ(card.CurrentNo, 3);
}

TEST(CardFileNames, NumberFieldsFromTheFirstToTheLastHash) {
  struct Case {
    const char* name;
    int number;
    const char* file;
  };
  // The field reaches from the first to the last '#', and whatever stands between is replaced:
  // "#b#" is 3 wide and becomes 005. The width is a minimum, so 123 in one place keeps all its
  // digits. A '#' at the very start makes no field, and '%' is plain text.
  const Case cases[] = {
      {"run##", 7, "/data/run07.kdt"},   {"#run", 7, "/data/#run.kdt"},
      {"a#b#", 5, "/data/a005.kdt"},     {"r#", 123, "/data/r123.kdt"},
      {"m%d##x", 3, "/data/m%d03x.kdt"}, {"test", 3, "/data/test.kdt"},
  };
  qztest::DialogRecorder boxes;
  for (const Case& c : cases) {
    CTestCard card;
    card.MessPath = "/data/";
    card.MessDatei = c.name;
    card.CurrentNo = c.number;
    // High enough for every number in the table, so no case is refused for lying beyond the last
    // index.
    card.AnzahlDateien = 999;
    ASSERT_TRUE(card.PrepareFileName());
    EXPECT_EQ(card.GetDataFileName(), c.file) << c.name;
  }
  CTestCard card;
  card.MessPath = "c:\\Messung\\";
  card.MessDatei = "lauf##";
  card.CurrentNo = 1;
  // A current number equal to the last index is still allowed. Only a higher one is refused.
  card.AnzahlDateien = 1;
  ASSERT_TRUE(card.PrepareFileName());
  EXPECT_EQ(card.GetDataFileName(), fw::NativePath("c:\\Messung\\lauf01.kdt"));
}

}  // namespace

namespace {

TEST_F(CardStart, SoundIsRecordedBesideTheDataFile) {
  // The simulated input makes the test independent of the sound hardware of the machine.
  fw::SetSoundInputKind(fw::SoundInputKind::Simulated);
  GetSoundInput().SetDevice(0);
  g_bSoundRecorder = true;
  const std::string name = dir + "/sound.kdt";
  // The sound file takes its folder and name from the data file and only changes the ending, from
  // .kdt to .ksd.
  card.SetDataFileName(name);
  card.StartSoundRecording();
  EXPECT_TRUE(GetSoundInput().IsRecording());
  card.StopSoundRecording();
  EXPECT_FALSE(GetSoundInput().IsRecording());
  EXPECT_EQ(qztest::ReadFile(dir + "/sound.ksd").substr(0, 4), "KSND");

  // Not for a sequence of files that restarts by itself, and not without storing.
  card.MessDatei = "s##";
  card.BuildFileNameTemplate();
  card.AutoRestart = 1;
  card.StartSoundRecording();
  EXPECT_FALSE(GetSoundInput().IsRecording());
  // Automatic restart is switched off again, so that the missing recording below is due to the
  // storage mode alone.
  card.AutoRestart = 0;
  card.StorageMode = 0;
  card.StartSoundRecording();
  EXPECT_FALSE(GetSoundInput().IsRecording());
  // The flag is shared by the whole program and would otherwise stay on for the tests that follow.
  g_bSoundRecorder = false;
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
}

}  // namespace
