// Mesa, LLVM, X11 and fontconfig keep allocations for the life of the process
// without pointers LeakSanitizer can see (inside those libraries, not ours).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\nleak:libX11.so\nleak:libxcb.so\n"
           "leak:libGLdispatch.so\nleak:libfontconfig.so\nleak:libdbus-1.so\nleak:libEGL_mesa.so\n";
}
