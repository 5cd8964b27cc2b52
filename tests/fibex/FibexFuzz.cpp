// libFuzzer targets of the FIBEX import (chosen by QZ_FUZZ_FIBEX_* at build time):
//   xmlreader: the XML reader and the FIBEX database on a text;
//   kfs:       the open of a FIBEX signal file and the reads of every channel.
// The first byte of an input chooses what it works on: the input itself, or one of the
// hand-written FIBEX descriptions (xmlreader) or a signal file of the writer with one of
// them (kfs), changed by the edits in the rest of the input, so that the search starts
// inside the format without a corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "DataFile.h"
#include "FibexDatabase.h"
#include "KfsWriter.h"
#include "ReadEveryChannel.h"

namespace {

std::vector<std::string> g_bases;
std::string g_path;

std::string ReadText(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
    std::fclose(f);
  }
  if (s.empty()) std::abort();  // the fixtures must be there
  return s;
}

// Edits of 4 bytes: a position (2 bytes), an operation and a value. Replace a byte, insert
// a byte, remove value bytes, or cut the text there.
std::string Edit(std::string text, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 4 <= size && !text.empty(); i += 4) {
    const std::size_t pos = (std::size_t(data[i]) | std::size_t(data[i + 1]) << 8) % text.size();
    const std::uint8_t value = data[i + 3];
    switch (data[i + 2] % 4) {
      case 0: text[pos] = static_cast<char>(value); break;
      case 1: text.insert(pos, 1, static_cast<char>(value)); break;
      case 2: text.erase(pos, value); break;
      default: text.resize(pos); break;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string dir = FIBEX_TEST_DATA;
  const std::string fibex2 = ReadText(dir + "/Fibex2.xml");
  const std::string fibex3 = ReadText(dir + "/Fibex3.xml");
#if defined(QZ_FUZZ_FIBEX_xmlreader)
  g_bases = {fibex2, fibex3, kfs::GenerateFibex2(40, 7)};
#elif defined(QZ_FUZZ_FIBEX_kfs)
  for (const std::string* text : {&fibex2, &fibex3}) {
    kfs::Recording r;
    r.fibex = *text;
    r.cycles = 40;
    r.frames = {{5, 0, 1, 8, true, {{0, 16}}},
                {9, 1, 2, 8, true, {{11, 12, true, true}}},
                {3, 0, 2, 8, true, {{40, 16, true, true}}},
                {291, 0, 0, 8, false, {{16, 16}}}};
    g_bases.push_back(kfs::BuildKfs(r).bytes);
  }
  const char* tmp = std::getenv("TMPDIR");
  g_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_" + std::to_string(::getpid()) + ".kfs";
  // The file goes with the run (libFuzzer ends a timed run through exit).
  std::atexit([] { ::unlink(g_path.c_str()); });
#else
#error "QZ_FUZZ_FIBEX_<target> names the target"
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t choice = data[0] % (g_bases.size() + 1);
  const std::string input = choice == 0
                                ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                : Edit(g_bases[choice - 1], data + 1, size - 1);
#if defined(QZ_FUZZ_FIBEX_xmlreader)
  // Every start has its end, and every text belongs to an element.
  struct Balance : CXmlReader {
    long depth = 0;
    void OnStartElement(const char*, const char* name, const XmlAttribute* a) override {
      if (!name) std::abort();
      for (; a->name; ++a)
        if (!a->prefix || !a->value) std::abort();
      ++depth;
    }
    void OnText(const char* t) override {
      if (!t || !*t || depth <= 0) std::abort();
    }
    void OnEndElement(const char*, const char*) override {
      if (--depth < 0) std::abort();
    }
  } balance;
  if (balance.ParseBuffer(input.data(), input.size()) && balance.depth != 0) std::abort();
  CFibexDatabase db;
  db.Reset();
  db.ParseBuffer(input.data(), input.size());
  std::vector<std::string> names;
  const int n = db.GetClusterNames(names);
  for (int i = 0; i < n; ++i) {
    (void)db.GetClusterSignalCount(names[static_cast<std::size_t>(i)]);
    db.BuildSignalList(names[static_cast<std::size_t>(i)]);
  }
#else
  if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  } else {
    std::abort();
  }
  // One reader for every input, as callers keep theirs.
  static CDataFile reader;
  if (!reader.Open(g_path, CDataFile::kReadFlags)) return 0;
  qztest::ReadEveryChannel(reader, 5000);
#endif
  return 0;
}
