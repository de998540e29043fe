// QtWebEngine's own code trips two sanitizer checks that are not ours (see
// tests/host/CMakeLists.txt): a sized delete of a different size inside the engine, and
// process-wide objects of the engine and fontconfig kept until exit. They are set here,
// in the binary, because each discovered test case runs as a process of its own and the
// sanitizers read these before main. Everything of ours is still checked.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n";
}
