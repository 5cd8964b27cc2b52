// A plug-in for the library loader tests.
extern "C" int qz_testlib_answer() { return 42; }
