// fontconfig keeps a few bytes from parsing its configuration files without
// any pointer to them (inside the library, not ours); LeakSanitizer would
// report them at exit in every program that resolves a font name.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
