#pragma once

/** Marks a hot kernel to be compiled three times on x86-64: for the baseline instruction set,
    for AVX2 and for AVX-512 (fused multiply-adds are off, see the engine's build, so all three
    round alike). The loader picks the version the processor runs, so the plug-in still loads on
    any x86-64 machine. Sanitizer builds keep one version: their runtimes start after the
    loader's choice would have to run.
*/
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define VORNELO_SANITIZED 1
 #endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VORNELO_SANITIZED 1
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && ! defined(VORNELO_SANITIZED)
 #define VORNELO_VECTORISED __attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
 #define VORNELO_VECTORISED
#endif
