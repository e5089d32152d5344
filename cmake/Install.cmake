# cmake --install build [--prefix P]: the plug-ins where hosts look for them (P/lib/vst3 and
# P/lib/lv2; the default prefix, /usr/local, is one that hosts search), the Standalone and
# vornelo-render in P/bin, and the factory presets' state files in P/share/vornelo/presets.
# For one user, scripts/install-user.sh puts them in ~/.vst3, ~/.lv2 and ~/.local instead.

get_target_property (vst3Bundle Vornelo_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property (lv2Bundle Vornelo_LV2 JUCE_PLUGIN_ARTEFACT_FILE)

install (DIRECTORY "${vst3Bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install (DIRECTORY "${lv2Bundle}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)

# cmake --install --strip (and cpack) strip what install (TARGETS) installs; the plug-ins' shared
# objects come inside their bundles, so they are stripped here alike.
get_filename_component (vst3Name "${vst3Bundle}" NAME)
get_filename_component (lv2Name "${lv2Bundle}" NAME)
install (CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        foreach (object \"lib/vst3/${vst3Name}/Contents/x86_64-linux/Vornelo.so\" \"lib/lv2/${lv2Name}/libVornelo.so\")
            execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${object}\"
                             RESULT_VARIABLE stripped)
            if (NOT stripped EQUAL 0)
                message (FATAL_ERROR \"could not strip \${object}\")
            endif()
        endforeach()
    endif()")
install (TARGETS Vornelo_Standalone RUNTIME DESTINATION bin)
install (TARGETS vornelo-render RUNTIME DESTINATION bin)
install (FILES presets/bank.tsv ${VORNELO_PRESET_STATES} DESTINATION share/vornelo/presets)

# The documents: the licence as Debian reads it, and the package's changelog compressed as it
# expects it (changelog.gz: the package is its own upstream).
set (changelog "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
add_custom_command (OUTPUT "${changelog}"
    COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/packaging/changelog" > "${changelog}"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog" VERBATIM)
add_custom_target (vornelo_changelog ALL DEPENDS "${changelog}")
install (FILES packaging/copyright DESTINATION share/doc/vornelo)
install (FILES "${changelog}" DESTINATION share/doc/vornelo)

# The programs' manual pages, compressed as manual pages are installed.
set (manualPages)
foreach (page Vornelo.1 vornelo-render.1)
    set (compressed "${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz")
    add_custom_command (OUTPUT "${compressed}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/man"
        COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/docs/man/${page}" > "${compressed}"
        DEPENDS "${PROJECT_SOURCE_DIR}/docs/man/${page}" VERBATIM)
    list (APPEND manualPages "${compressed}")
endforeach()
add_custom_target (vornelo_manual_pages ALL DEPENDS ${manualPages})
install (FILES ${manualPages} DESTINATION share/man/man1)
