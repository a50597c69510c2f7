// Leak reports the Qt test programs leave out: fontconfig (loaded by Qt's font database)
// keeps a few blocks of its own that nothing points at any more.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
