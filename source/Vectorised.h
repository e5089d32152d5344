#pragma once

/** Marks a hot kernel to be compiled twice on x86-64: once for the baseline instruction set
    and once for AVX2 with FMA. The loader picks the version the processor runs, so the plug-in
    still loads on any x86-64 machine.
*/
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define VORNELO_VECTORISED __attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
 #define VORNELO_VECTORISED
#endif
