// A plug-in that needs a function nobody has: loading it fails with the system's reason.
extern "C" int qz_no_such_function();
extern "C" int qz_testlib_broken() { return qz_no_such_function(); }
