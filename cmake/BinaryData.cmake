# juce_add_binary_data, rebuilt whenever an embedded file changes. The framework's own rule
# depends only on the list of files, so an edited preset or image kept its old bytes in the build.

function (vornelo_add_binary_data target)
    cmake_parse_arguments (ARG "" "NAMESPACE;HEADER_NAME" "SOURCES" ${ARGN})
    juce_add_binary_data (${target} NAMESPACE ${ARG_NAMESPACE} HEADER_NAME ${ARG_HEADER_NAME} SOURCES ${ARG_SOURCES})

    # The rule's first output, as the framework names it.
    add_custom_command (OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode/BinaryData1.cpp"
                        APPEND DEPENDS ${ARG_SOURCES})
    set_target_properties (${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
