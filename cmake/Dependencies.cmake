# Build defaults and the third-party packages, all from the system.

if (NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set (CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# The compiler cache sees paths below the checkout as relative ones, so that another clone of the
# same sources (a fresh CI checkout) is served from what an earlier one compiled. Builds with debug
# information (the checking builds) would otherwise hash the directory they run in and never
# share: the cache leaves it out, and such an object names the first clone's directory.
find_program (CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM)
    set (VORNELO_CCACHE "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1 "${CCACHE_PROGRAM}")
    set (CMAKE_C_COMPILER_LAUNCHER ${VORNELO_CCACHE})
    set (CMAKE_CXX_COMPILER_LAUNCHER ${VORNELO_CCACHE})
endif()

# A comma-separated list of sanitizers (address,undefined or thread) for a checking build.
set (VORNELO_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if (VORNELO_SANITIZE)
    add_compile_options (-fsanitize=${VORNELO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options (-fsanitize=${VORNELO_SANITIZE})
    # pocketfft asks aligned_alloc for sizes that are not multiples of the alignment; glibc
    # allows it, the sanitizer's allocator does not. Its plain-malloc path computes the same.
    add_compile_definitions (POCKETFFT_NO_VECTORS)

    if (VORNELO_SANITIZE MATCHES "fuzzer")
        set (ignorelist "${CMAKE_SOURCE_DIR}/fuzz/coverage-ignorelist.txt")
        add_compile_options ("-fsanitize-coverage-ignorelist=${ignorelist}")
        set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ignorelist}")
        # The compiler cache must see the list's contents, not only its name: a cached object
        # built under another list would keep tracing (or skip) the code the list names.
        if (CCACHE_PROGRAM)
            foreach (language C CXX)
                set (CMAKE_${language}_COMPILER_LAUNCHER
                     "${CMAKE_COMMAND}" -E env "CCACHE_EXTRAFILES=${ignorelist}" "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1 "${CCACHE_PROGRAM}")
            endforeach()
        endif()
    endif()
endif()

find_package (JUCE CONFIG REQUIRED)

# Eigen decomposes the simulation step (header-only).
find_package (Eigen3 3.3 REQUIRED NO_MODULE)

find_path (POCKETFFT_INCLUDE_DIR pocketfft_hdronly.h
           PATHS /usr/include/gemmi/third_party
           PATH_SUFFIXES gemmi/third_party)
if (NOT POCKETFFT_INCLUDE_DIR)
    message (FATAL_ERROR "pocketfft_hdronly.h not found: install the Debian package gemmi-dev")
endif()

add_library (vornelo_pocketfft INTERFACE)
target_include_directories (vornelo_pocketfft SYSTEM INTERFACE "${POCKETFFT_INCLUDE_DIR}")
# Transform plans are cached process-wide; one plan per length is all the solver needs.
target_compile_definitions (vornelo_pocketfft INTERFACE POCKETFFT_CACHE_SIZE=1000)
find_package (Threads REQUIRED)
target_link_libraries (vornelo_pocketfft INTERFACE Threads::Threads)

# Debian's JUCE leaves out its bundled image codecs: JUCE uses the system's libpng and libjpeg.
find_package (PkgConfig REQUIRED)
pkg_check_modules (VORNELO_SYSTEM_LIBS REQUIRED IMPORTED_TARGET alsa freetype2 fontconfig libpng libjpeg)
