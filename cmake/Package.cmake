# cpack -G DEB (from the build directory): vornelo_<version>_amd64.deb, holding what
# cmake --install puts under /usr: the VST3 in /usr/lib/vst3, the LV2 in /usr/lib/lv2, the
# Standalone and vornelo-render in /usr/bin, the factory presets in /usr/share/vornelo and the
# documents in /usr/share/doc/vornelo. The shared libraries it needs are worked out by
# dpkg-shlibdeps from the binaries, not listed here.

set (CPACK_PACKAGE_NAME "vornelo")
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_VENDOR "Vornelo")
set (CPACK_PACKAGE_CONTACT "Vornelo <contact@vornelo.example>")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "polyphonic synthesizer playing live simulations of the Schroedinger equation")
set (CPACK_PACKAGE_DESCRIPTION_FILE "${PROJECT_SOURCE_DIR}/packaging/description.txt")
set (CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set (CPACK_STRIP_FILES ON)

set (CPACK_DEBIAN_FILE_NAME "vornelo_${PROJECT_VERSION}_amd64.deb")
set (CPACK_DEBIAN_PACKAGE_ARCHITECTURE "amd64")
set (CPACK_DEBIAN_PACKAGE_SECTION "sound")
set (CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vornelo.example")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_COMPRESSION_TYPE "xz")

include (CPack)
