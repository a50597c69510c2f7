// Reports the Qt test programs leave out, all from the system's own libraries, which are not
// built with the sanitizers:
//  - leaks: fontconfig (loaded by Qt's font database) keeps a few blocks that nothing points
//    at any more;
//  - ThreadSanitizer: Qt, GLib, libdbus and GDAL hand data between their threads with atomics and
//    futexes that ThreadSanitizer cannot see, so it reports races and lock orders inside them
//    that are none. Races in our own code are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so\n"
         "called_from_lib:libQt6Gui.so\n"
         "called_from_lib:libQt6Widgets.so\n"
         "called_from_lib:libQt6DBus.so\n"
         "called_from_lib:libQt6Network.so\n"
         "called_from_lib:libglib-2.0.so\n"
         "called_from_lib:libdbus-1.so\n"
         "deadlock:libdbus-1.so\n"
         "called_from_lib:libgdal.so\n"
         "deadlock:libgdal.so\n";
}
