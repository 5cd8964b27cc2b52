// A stand-in for the analysis program Zarvesk: appends the arguments it was started with,
// one per line after a line with their count, to the file named by QZ_ZARVESK_RECORD, so
// that a test sees exactly what the display passed.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* record = std::getenv("QZ_ZARVESK_RECORD");
  if (!record || !*record) return 2;
  std::FILE* f = std::fopen(record, "ab");
  if (!f) return 3;
  std::fprintf(f, "%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  return 0;
}
