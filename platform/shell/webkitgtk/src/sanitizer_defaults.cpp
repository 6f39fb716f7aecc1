// Compiled into every executable that links the backend (not into its archive), so that
// the sanitizer runtime finds this hook in the executable's dynamic symbol table.

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only: fontconfig and JavaScriptCore keep process-lifetime caches that
// they never free. The stacks through those uninstrumented libraries stop at their own
// frame, so these entries cannot hide an allocation made by the shell or the program.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-6.0.so\n";
}
#endif
