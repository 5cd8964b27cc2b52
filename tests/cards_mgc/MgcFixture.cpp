#include "MgcFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "PluginCards.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "TestWorld.h"

namespace mgctest {

void MgcTest::SetUp() {
  fw::SetUiLanguage(fw::Language::English);
  dir = qztest::MakeTempDir("mgc");
  ::setenv("QZSIM_LOG_DIR", dir.c_str(), 1);
  ::unsetenv("QZSIM_MGC_SCENARIO");
  RegisterPluginCards();
}

void MgcTest::TearDown() {
  ::unsetenv("QZSIM_LOG_DIR");
  ::unsetenv("QZSIM_MGC_SCENARIO");
}

std::unique_ptr<CCardMGC> MgcTest::MakeMgc() {
  std::unique_ptr<CCard> card = boards::MakeCard(CCardMGC::kCardType, dir);
  card->SetClock("", "100 Hz", "", true, false);
  // The cast is unchecked and relies on kCardType yielding a CCardMGC; release passes on the
  // ownership, so only one pointer frees the card.
  return std::unique_ptr<CCardMGC>(static_cast<CCardMGC*>(card.release()));
}

void MgcTest::Scenario(const std::string& text) {
  const std::string path = dir + "/mgc.scenario";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is published.
  std::ofstream(path, std::ios::binary) << text;
  ::setenv("QZSIM_MGC_SCENARIO", path.c_str(), 1);
}

std::string MgcTest::Read(CCardMGC& card) {
  try {
    card.ReadConfiguration();
  } catch (CMGCException* e) {
    return e->m_strCommand;
  }
  return {};
}

std::vector<qztest::SimLogEntry> MgcTest::Log(const std::string& kind) {
  std::vector<qztest::SimLogEntry> out;
  for (const auto& e : qztest::ReadSimLog(dir + "/MGC.log"))
    if (kind.empty() || e.kind == kind) out.push_back(e);
  return out;
}

std::vector<std::string> MgcTest::Commands() {
  std::vector<std::string> out;
  for (const auto& e : Log("command")) out.push_back(e.Get("text"));
  return out;
}

void MgcTest::ClearLog() { std::remove((dir + "/MGC.log").c_str()); }

}  // namespace mgctest
