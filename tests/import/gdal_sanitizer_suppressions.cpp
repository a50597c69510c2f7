// ThreadSanitizer reports the import's test programs leave out: GDAL (a system library, not
// built with the sanitizers) takes its own mutexes in orders, and hands data between its
// threads in ways, that ThreadSanitizer cannot follow. Races in our own code are still
// reported.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libgdal.so\n"
         "deadlock:libgdal.so\n";
}
