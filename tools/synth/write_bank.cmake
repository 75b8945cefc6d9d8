# Run at every build (target vlm_sounds): writes the sound bank into PROGRAM_DIR with SYNTH and the manifest MANIFEST
# ("<md5>  <relative path>" for every file the synthesizer lists, in its order), unless both are already there and
# newer than the synthesizer. The names come from `SYNTH --list`, that is from the catalogue the program plays.
#   SYNTH        the synthesizer, one built for this machine (also in a cross build)
#   PROGRAM_DIR  the ready program folder
#   MANIFEST     the manifest to write
#   THREADS      how many sounds are rendered at once
include("${CMAKE_CURRENT_LIST_DIR}/sound_manifest.cmake")

execute_process(COMMAND "${SYNTH}" --list RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SYNTH} --list failed (${result}): ${errors}")
endif()
if(listing MATCHES "[;\\\\\r]")
    message(FATAL_ERROR "a sound's name holds a character the build cannot pass on: ${listing}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" names "${listing}")
if(NOT names)
    message(FATAL_ERROR "${SYNTH} --list printed nothing")
endif()

set(current FALSE)
if(EXISTS "${MANIFEST}" AND NOT "${SYNTH}" IS_NEWER_THAN "${MANIFEST}")
    vlm_read_sound_manifest("${MANIFEST}" listed)
    if(listed STREQUAL names)
        set(current TRUE)
        foreach(name IN LISTS names)
            if(NOT EXISTS "${PROGRAM_DIR}/${name}")
                set(current FALSE)
            endif()
        endforeach()
    endif()
endif()
if(current)
    return()
endif()

list(LENGTH names count)
message(STATUS "Synthesizing ${count} sounds into ${PROGRAM_DIR}")
execute_process(COMMAND "${SYNTH}" "${PROGRAM_DIR}" "${THREADS}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SYNTH} could not write the sound bank (${result})")
endif()
set(lines "")
foreach(name IN LISTS names)
    file(MD5 "${PROGRAM_DIR}/${name}" digest)
    string(APPEND lines "${digest}  ${name}\n")
endforeach()
# Written last and whole: a manifest exists only for a finished bank.
file(WRITE "${MANIFEST}.part" "${lines}")
file(RENAME "${MANIFEST}.part" "${MANIFEST}")
