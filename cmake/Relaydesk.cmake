# Helpers shared by the folders' CMakeLists.txt files.

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(relaydesk_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# relaydesk_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [ENVIRONMENT VAR=value ...])
# Builds one GoogleTest executable and registers its cases with CTest. Every test runs
# with the offscreen Qt platform and with the settings-store and configuration
# locations pointed into the build tree, so no test can reach the user's own files.
function(relaydesk_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  set(guard ${CMAKE_BINARY_DIR}/test-home)
  file(MAKE_DIRECTORY ${guard})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${guard};XDG_CONFIG_HOME=${guard}/config;RELAYDESK_REGISTRY=${guard}/registry;${T_ENVIRONMENT}")
endfunction()
