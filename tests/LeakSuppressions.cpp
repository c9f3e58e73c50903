// Libraries below SDL, the font lookup and OpenGL keep allocations for the
// life of the process without pointers LeakSanitizer can see (inside those
// libraries, not ours): fontconfig from parsing its configuration, D-Bus when
// SDL's X11 driver starts in a desktop session, Mesa, LLVM and X11 for the GL
// tests. Every test program is built with this list.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n"
           "leak:libX11.so\nleak:libxcb.so\nleak:libGLdispatch.so\nleak:libEGL_mesa.so\n";
}
