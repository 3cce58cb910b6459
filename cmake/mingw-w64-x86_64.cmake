# Cross-building the Windows x86-64 bundle with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix:
# the POSIX thread model, which std::thread and std::mutex need). The GCC runtime, the C++
# library and winpthread are linked statically, so the module and the test host import only
# system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KV_MINGW_TRIPLET}-windres)

# Headers and libraries come from the mingw-w64 sysroot only; build-time programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Cross-built programs run under Debian's wine64, whose launcher is not on PATH.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

# The Windows x64 ABI aligns the stack to 16 bytes only, while GCC spills 256-bit vectors with
# aligned moves that assume 32: the assembler turns every aligned vector move into an unaligned
# one, which costs nothing on processors with AVX.
# mingw-w64's GCC inlines differently from the native one and then reports arrays filled and read
# over the same range as maybe uninitialized; the native build keeps that warning.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move -Wno-maybe-uninitialized")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move -Wno-maybe-uninitialized")
