// qzrc: the resource compiler. Reads resource files and writes one C++ source with their
// tables; any error fails the build with file:line and a message.
//
//   qzrc -o out.cpp [-d out.d] [-n name] [-I dir]... file.qzr...
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ResourceCompiler.h"

namespace {

void Usage() {
  std::fprintf(stderr, "usage: qzrc -o out.cpp [-d depfile] [-n name] [-I dir]... file.qzr...\n");
}

std::string EscapeDep(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

// Writes through a temporary file, so that a failed run never leaves a half output.
bool WriteWhole(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, depfile, name = "resources";
  std::vector<std::string> includes, inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "-o") {
      if (!value(output)) return Usage(), 2;
    } else if (a == "-d") {
      if (!value(depfile)) return Usage(), 2;
    } else if (a == "-n") {
      if (!value(name)) return Usage(), 2;
    } else if (a == "-I") {
      std::string dir;
      if (!value(dir)) return Usage(), 2;
      includes.push_back(dir);
    } else if (!a.empty() && a[0] == '-') {
      Usage();
      return 2;
    } else {
      inputs.push_back(a);
    }
  }
  if (output.empty() || inputs.empty()) {
    Usage();
    return 2;
  }
  std::remove(output.c_str());

  qzrc::Compiler compiler(includes);
  bool ok = true;
  for (const auto& in : inputs) ok = compiler.CompileFile(in) && ok;
  for (const auto& e : compiler.Errors()) std::fprintf(stderr, "%s\n", e.c_str());
  if (!ok || !compiler.Errors().empty()) {
    std::fprintf(stderr, "qzrc: %zu error(s); no output written\n", compiler.Errors().size());
    return 1;
  }
  if (!WriteWhole(output, compiler.GenerateSource(name))) {
    std::fprintf(stderr, "qzrc: cannot write %s\n", output.c_str());
    return 1;
  }
  if (!depfile.empty()) {
    std::string deps = EscapeDep(output) + ":";
    for (const auto& d : compiler.Dependencies()) deps += " \\\n  " + EscapeDep(d);
    deps += "\n";
    if (!WriteWhole(depfile, deps)) {
      std::fprintf(stderr, "qzrc: cannot write %s\n", depfile.c_str());
      return 1;
    }
  }
  return 0;
}
