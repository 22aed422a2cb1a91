# Flags shared by every target of the project.
#
# Floating point: the denoisers' blends are double-precision arithmetic whose
# results are truncated to bytes, so every build must evaluate them the same
# way: SSE2 arithmetic (never the x87 unit) and no contraction into FMA.

add_library(vyr_options INTERFACE)
target_compile_options(vyr_options INTERFACE
  -Wall -Wextra
  -ffp-contract=off
  $<$<BOOL:${WIN32}>:-msse2 -mfpmath=sse -mstackrealign>)
target_compile_definitions(vyr_options INTERFACE
  $<$<BOOL:${WIN32}>:WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE>)

if(WIN32)
  # A plug-in must not depend on the compiler's runtime DLLs.
  target_link_options(vyr_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()

if(VYR_SANITIZE)
  target_compile_options(vyr_options INTERFACE
    -fsanitize=${VYR_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vyr_options INTERFACE -fsanitize=${VYR_SANITIZE})
endif()

# AVX2 kernels are built for every x86 target. GCC for Windows (32- and
# 64-bit) does not keep the stack 32-byte aligned, so an AVX register it spills
# with an aligned move can fault there: on Windows the assembler encodes every
# aligned vector move of those objects as its unaligned twin, which costs the
# same on aligned data. tests/wine/run checks the objects' disassembly.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i[3-6]86")
  set(VYR_HAVE_AVX2 ON)
else()
  set(VYR_HAVE_AVX2 OFF)
endif()
if(WIN32)
  set(VYR_AVX2_OPTIONS -mavx2 -Wa,-muse-unaligned-vector-move)
else()
  set(VYR_AVX2_OPTIONS -mavx2)
endif()

# SIMD translation units are named after the instruction set they need:
# foo_sse2.cpp, foo_sse41.cpp, foo_avx2.cpp. This gives each its flags and
# drops the AVX2 ones where they are not built.
function(vyr_simd_sources out_var)
  set(kept)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "_avx2\\.cpp$")
      if(NOT VYR_HAVE_AVX2)
        continue()
      endif()
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "${VYR_AVX2_OPTIONS}")
    elseif(src MATCHES "_sse41\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-msse4.1")
    elseif(src MATCHES "_ssse3\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mssse3")
    endif()
    list(APPEND kept ${src})
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()
