# Helpers shared by the folders' CMakeLists.txt files.

# The folders that build for Windows so far (relative to the source root; a folder's
# parents must be listed too). Every other folder still needs a Windows back end or
# Qt, and is left out of a Windows build.
set(RELAYDESK_WINDOWS_FOLDERS
  platform platform/environment platform/error platform/files platform/fileversion platform/forms
  platform/help platform/longpath platform/process platform/registry platform/signing
  platform/system platform/text platform/transfer platform/ui platform/windows platform/xml
  cipher
  startup startup/app
  help
  wizard
  tools tools/demo-standin tools/razud tools/relaydesk-sign
  tests tests/cipher tests/help tests/packaging tests/platform tests/platform/environment
  tests/platform/files tests/platform/fileversion tests/platform/forms
  tests/platform/help
  tests/platform/longpath tests/platform/process tests/platform/registry
  tests/platform/signing tests/platform/system tests/platform/text tests/platform/transfer
  tests/platform/ui tests/platform/xml tests/startup tests/tools tests/tools/razud
  tests/tools/relaydesk-sign
  tests/display tests/display/probe
  bench bench/startup bench/transfer)

# Sets `result` to TRUE when the folder `path` (absolute) is part of this build: every
# folder on Linux, those listed above on Windows.
function(relaydesk_folder_builds path result)
  set(${result} TRUE PARENT_SCOPE)
  if(WIN32)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${path})
    if(NOT folder IN_LIST RELAYDESK_WINDOWS_FOLDERS)
      set(${result} FALSE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt and is part of
# this build.
function(relaydesk_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    relaydesk_folder_builds(${CMAKE_CURRENT_SOURCE_DIR}/${child} builds)
    if(builds AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# relaydesk_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [ENVIRONMENT VAR=value ...]
#                    [DISPLAY | WINE])
# Builds one GoogleTest executable and registers its cases with CTest. Every test runs
# with the settings-store and configuration locations pointed into the build tree, so no
# test can reach the user's own files, and with the offscreen Qt platform, except with
# DISPLAY: those tests show their windows on the X server named by $DISPLAY (the test
# command starts Xvfb when there is none), carry the CTest label "display" and run one
# at a time, since focus and pictures of the screen are shared by all of them.
# WINE: display tests of the Windows programs under Wine, built in the Linux build; they
# carry the label "wine" and CTest lists them only when RELAYDESK_WINDOWS_BIN names the
# Windows build's bin folder (scripts/test.sh --windows does so after the Windows
# suite), so the Linux suite's own run leaves them out.
# In a Windows build the cases are listed when CTest runs, under Wine, so building needs
# no Wine.
function(relaydesk_add_test)
  cmake_parse_arguments(T "DISPLAY;WINE" "NAME;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  set(guard ${CMAKE_BINARY_DIR}/test-home)
  file(MAKE_DIRECTORY ${guard})
  if(WIN32)
    set(discovery DISCOVERY_MODE PRE_TEST)
  else()
    set(discovery "")
  endif()
  # The Wine tests share their cases' names with the Linux display tests: "Wine." sets
  # them apart.
  set(prefix "")
  if(T_WINE)
    set(prefix TEST_PREFIX Wine.)
  endif()
  get_property(includes_before DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    ${discovery}
    ${prefix}
    PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_WINE)
    # The listing of the cases, which discovery added, is read only when the Windows
    # build's bin folder is named.
    get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
    set(listing ${includes})
    if(includes_before)
      list(REMOVE_ITEM listing ${includes_before})
    endif()
    set(guarded ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_when_windows_bin.cmake)
    file(WRITE ${guarded} "if(DEFINED ENV{RELAYDESK_WINDOWS_BIN})\n")
    foreach(file ${listing})
      file(APPEND ${guarded} "  include([==[${file}]==])\n")
    endforeach()
    file(APPEND ${guarded} "endif()\n")
    set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes_before} ${guarded})
  endif()
  # The environment is set by a file that CTest reads after the discovered tests: a
  # list handed through gtest_discover_tests's PROPERTIES is split into separate
  # arguments on the way, which would leave only its first variable set.
  if(T_DISPLAY OR T_WINE)
    set(platform xcb)
    set(labels display)
    set(serial ON)
    if(T_WINE)
      set(labels wine)
    endif()
  else()
    set(platform offscreen)
    set(labels "")
    set(serial OFF)
  endif()
  set(environment "QT_QPA_PLATFORM=${platform};HOME=${guard};XDG_CONFIG_HOME=${guard}/config;RELAYDESK_REGISTRY=${guard}/registry")
  if(T_ENVIRONMENT)
    string(APPEND environment ";${T_ENVIRONMENT}")
  endif()
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_environment.cmake)
  file(WRITE ${environment_file}
    "if(${T_NAME}_TESTS)\n"
    "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==] LABELS \"${labels}\" RUN_SERIAL ${serial})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()
