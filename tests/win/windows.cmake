# The tests of the Windows build, run under Wine. GoogleTest is built from
# Debian's sources with the cross compiler.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock gmock_main)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE -w)
  endif()
endforeach()

add_executable(doravel_core_tests
  ${DORAVEL_PORTABLE_TESTS}
  win/main.cpp
  win/support.cpp
  win/platform_test.cpp
  win/driver_test.cpp
)
target_include_directories(doravel_core_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/win)
target_link_libraries(doravel_core_tests PRIVATE doravel_launcher doravel_cmd_line gtest)
target_link_options(doravel_core_tests PRIVATE -municode)

# A program that records how it was started, to stand at the end of cmd's line.
add_executable(doravel_recorder win/recorder.cpp)
target_link_libraries(doravel_recorder PRIVATE doravel_platform)
target_link_options(doravel_recorder PRIVATE -municode)
add_dependencies(doravel_core_tests doravel_recorder doravel-run)
target_compile_definitions(doravel_core_tests PRIVATE DORAVEL_RECORDER="$<TARGET_FILE_NAME:doravel_recorder>")
set_target_properties(doravel_core_tests doravel_recorder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DORAVEL_PROGRAM_DIR})

# The window, with the program's own resources, so that it gets the same
# controls as users do.
add_executable(doravel_window_tests win/main.cpp win/support.cpp support.cpp win/window_test.cpp ${DORAVEL_WIN32_RESOURCES})
target_include_directories(doravel_window_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/win)
target_link_libraries(doravel_window_tests PRIVATE doravel_win32 gtest)
target_link_options(doravel_window_tests PRIVATE -municode)
target_compile_definitions(doravel_window_tests PRIVATE DORAVEL_RECORDER="$<TARGET_FILE_NAME:doravel_recorder>")
set_target_properties(doravel_window_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DORAVEL_PROGRAM_DIR})
add_dependencies(doravel_window_tests doravel_recorder doravel_help)
gtest_add_tests(TARGET doravel_window_tests SOURCES win/window_test.cpp TEST_LIST window_tests)

add_executable(doravel_close_window win/close_window.cpp)
target_link_options(doravel_close_window PRIVATE -municode)
set_target_properties(doravel_close_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DORAVEL_PROGRAM_DIR})
add_test(NAME Installer COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win/install_test.sh ${PROJECT_BINARY_DIR})
add_test(NAME WindowsSampleDriver COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win/sample_driver_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
add_dependencies(doravel_window_tests doravel_close_window doravel)

# One test each, found in the sources: listing them would mean running the
# program, which needs Wine running first.
gtest_add_tests(TARGET doravel_core_tests
                SOURCES ${DORAVEL_PORTABLE_TESTS} win/platform_test.cpp win/driver_test.cpp
                TEST_LIST windows_tests)

# Every test program runs on the display that Wine.Start made.
set_target_properties(doravel_core_tests doravel_window_tests PROPERTIES
  CROSSCOMPILING_EMULATOR "sh;${CMAKE_CURRENT_SOURCE_DIR}/win/on_display.sh")

# Wine: a prefix of the build's own, a server started before the tests and
# stopped after them, so that no test waits on its start or inherits it; no
# crash dialog, which would wait for a click. Wine's menu builder is off and
# the home is the build's, so that no desktop entry, menu or icon of an
# installed test program reaches the user's own desktop.
set(DORAVEL_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
set(DORAVEL_WINE_ENVIRONMENT
  "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" "WINEDEBUG=-all" "WINEDLLOVERRIDES=winemenubuilder.exe=d"
  "HOME=${DORAVEL_TEST_HOME}" "XDG_CONFIG_HOME=${DORAVEL_TEST_HOME}/.config"
  "XDG_DATA_HOME=${DORAVEL_TEST_HOME}/.local/share" "XDG_CACHE_HOME=${DORAVEL_TEST_HOME}/.cache")
add_test(NAME Wine.Start COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/win/wine_start.sh)
add_test(NAME Wine.Stop COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/win/wine_stop.sh)
set_tests_properties(Wine.Start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${DORAVEL_WINE_ENVIRONMENT}")
set_tests_properties(Wine.Stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${DORAVEL_WINE_ENVIRONMENT}")
# Every test works on the one drive c: of the prefix, so one at a time.
set_tests_properties(${windows_tests} ${window_tests} Installer WindowsSampleDriver PROPERTIES
  FIXTURES_REQUIRED wine RESOURCE_LOCK drive_c TIMEOUT 60
  ENVIRONMENT "${DORAVEL_WINE_ENVIRONMENT}")
# The sample driver runs cmd some fifty times.
set_tests_properties(WindowsSampleDriver PROPERTIES TIMEOUT 240)
# Wine makes each new file by looking through every name of its folder, so
# the 9,000 files of this folder take most of a minute on a busy machine.
set_tests_properties(FolderListing.AFolderReadInManyBatchesIsInDocumentOrder PROPERTIES TIMEOUT 180)
# A test that skips says so, as the discovered ones on Linux do.
set_tests_properties(${windows_tests} ${window_tests} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

set_property(TEST Installer APPEND PROPERTY ENVIRONMENT "${DORAVEL_TITLE_ENVIRONMENT}")

add_test(NAME Tidy COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tidy_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} windows)
set_tests_properties(Tidy PROPERTIES TIMEOUT 900)
