// A shared library that is not a band module: it loads, but has none of the entry points.
extern "C" __attribute__((visibility("default"))) int HostTestPlainLibraryAnswer() { return 42; }
