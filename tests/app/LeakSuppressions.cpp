// Libraries below SDL and the font lookup keep a few bytes without any
// pointer to them (inside those libraries, not ours): fontconfig from parsing
// its configuration, D-Bus when SDL's X11 driver starts in a desktop session.
// LeakSanitizer would report them at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
