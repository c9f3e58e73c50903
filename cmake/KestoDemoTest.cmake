# Recorded demos as tests of a game.
#
#   kesto_add_demo_test(NAME <test name> GAME <target or program> DEMO <file.dmo>
#                       GOLDENS <folder> [DATA <folder>] [REALTIME] [ARGS <switch>...])
#
# registers a CTest test that replays DEMO headless (SDL's dummy video and
# audio, a scratch home folder) and compares the game's screen at every
# update named by a picture GOLDENS/<update>.png, pixel for pixel. It fails
# on a difference (the frame seen is left in
# <build>/kesto-demo-tests/<name>/differing/), on a desynchronised replay, on
# a damaged demo and on a replay that does not reach the recording's end.
# DATA names the game's data folder when the game would not find it itself;
# REALTIME replays at the recording's own pace instead of as fast as it can.
# Relative paths are taken from the current source folder.
#
# A DEMO not recorded yet does not stop the configuration: the test is
# registered and reported as skipped ("not recorded yet: kesto-demo record
# ..." with the command that records it) until the file is there; then it
# runs as any other, without configuring again.
#
# `kesto-demo` (installed beside the framework's programs) records demos and
# writes the golden pictures.
function(kesto_add_demo_test)
  cmake_parse_arguments(PARSE_ARGV 0 KESTO_DEMO "REALTIME" "NAME;GAME;DEMO;GOLDENS;DATA" "ARGS")
  foreach(required IN ITEMS NAME GAME DEMO GOLDENS)
    if(NOT KESTO_DEMO_${required})
      message(FATAL_ERROR "kesto_add_demo_test: ${required} is missing")
    endif()
  endforeach()
  if(KESTO_DEMO_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kesto_add_demo_test: unknown arguments ${KESTO_DEMO_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(demo "${KESTO_DEMO_DEMO}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(goldens "${KESTO_DEMO_GOLDENS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(TARGET ${KESTO_DEMO_GAME})
    set(game "$<TARGET_FILE:${KESTO_DEMO_GAME}>")
  else()
    set(game "${KESTO_DEMO_GAME}")
  endif()
  string(MAKE_C_IDENTIFIER "${KESTO_DEMO_NAME}" scratch_name)
  set(scratch "${CMAKE_CURRENT_BINARY_DIR}/kesto-demo-tests/${scratch_name}")
  set(command "${game}" -play "-demofile=${demo}" "--goldens=${goldens}" "--golden-failures=${scratch}/differing")
  set(data_words "")
  if(KESTO_DEMO_DATA)
    get_filename_component(data "${KESTO_DEMO_DATA}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND command "--data=${data}")
    set(data_words " --data ${data}")
  endif()
  if(KESTO_DEMO_REALTIME)
    list(APPEND command --golden-realtime)
  endif()
  # The environment goes through `cmake -E env`, so every entry reaches the
  # game however the test's properties are later changed.
  set(run "${CMAKE_COMMAND}" -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1
          "HOME=${scratch}" "XDG_CONFIG_HOME=${scratch}/config" "XDG_DATA_HOME=${scratch}/share"
          ${command} ${KESTO_DEMO_ARGS})
  if(EXISTS "${demo}")
    add_test(NAME "${KESTO_DEMO_NAME}" COMMAND ${run} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties("${KESTO_DEMO_NAME}" PROPERTIES LABELS kesto-demo)
  else()
    # Not recorded yet: skipped (status 77), never passed, with the commands
    # that record it and write its frames; once the file is there the test
    # runs the replay.
    set(record "kesto-demo record ${game} ${demo}${data_words}")
    set(frames "kesto-demo goldens ${game} ${demo} ${goldens}${data_words}")
    set(where "")
    if(KESTO_DEMO_PROGRAM)
      set(where "\\n(kesto-demo is ${KESTO_DEMO_PROGRAM})")
    endif()
    add_test(NAME "${KESTO_DEMO_NAME}"
             COMMAND sh -c "if [ -f \"$1\" ]; then shift 2; exec \"$@\"; fi; printf '%b\\n' \"$2\"; exit 77"
                     kesto-demo-test "${demo}" "not recorded yet: ${record}\\nthen: ${frames}${where}" ${run}
             WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties("${KESTO_DEMO_NAME}" PROPERTIES LABELS kesto-demo SKIP_RETURN_CODE 77)
  endif()
  file(MAKE_DIRECTORY "${scratch}")
endfunction()
