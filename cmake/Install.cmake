# cmake --install build [--prefix P]: the plug-ins where hosts look for them (P/lib/vst3 and
# P/lib/lv2; the default prefix, /usr/local, is one that hosts search), the Standalone and
# vornelo-render in P/bin, and the factory presets' state files in P/share/vornelo/presets.
# For one user, scripts/install-user.sh puts them in ~/.vst3, ~/.lv2 and ~/.local instead.

get_target_property (vst3Bundle Vornelo_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property (lv2Bundle Vornelo_LV2 JUCE_PLUGIN_ARTEFACT_FILE)

install (DIRECTORY "${vst3Bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install (DIRECTORY "${lv2Bundle}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install (PROGRAMS $<TARGET_FILE:Vornelo_Standalone> DESTINATION bin)
install (TARGETS vornelo-render RUNTIME DESTINATION bin)
install (FILES presets/bank.tsv ${VORNELO_PRESET_STATES} DESTINATION share/vornelo/presets)
