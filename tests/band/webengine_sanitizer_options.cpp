// QtWebEngine's own code trips sanitizer checks that are not ours (see
// tests/host/CMakeLists.txt): a sized delete of a different size inside the engine,
// process-wide objects of the engine and fontconfig kept until exit, and, under
// ThreadSanitizer, the engine's own threads, whose locking the sanitizer cannot see (the
// Qt libraries are not instrumented; tests/tsan.supp says the same of Qt's other
// libraries). They are set here, in the binary, because each discovered test case runs
// as a process of its own and the sanitizers read these before main. Everything of ours
// is still checked.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n";
}
// The engine's own threads, and the libraries only they call into, are ignored whole;
// glib, like Qt, only in the calls it makes itself (called_from_lib), since every Qt event
// of ours is dispatched through it.
// A test that starts another program (the sqlite3 shell holding a hive) forks a process
// with threads running; the child only execs.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libQt6WebEngineCore.so.6\n"
           "race:libQt6WebEngineCore.so.6\n"
           "thread:libQt6WebEngineCore.so.6\n"
           "race:libevent-2.1.so.7\n"
           "race:libfontconfig.so.1\n"
           "race:libudev.so.1\n"
           "race:libnspr4.so\n"
           "race:libnss3.so\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "race:QEvent::type\n";
}
