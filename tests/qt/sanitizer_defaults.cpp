// Sanitizer settings for the programs that load Qt, which is not built with the sanitizers.

#if defined(__SANITIZE_THREAD__)
// Qt's own threads (image conversion, the X event reader) synchronise through futexes that the
// race detector cannot see: only races that our instrumented code takes part in are reported.
extern "C" const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// libdbus, which Qt's X platform loads, keeps one buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
#endif
