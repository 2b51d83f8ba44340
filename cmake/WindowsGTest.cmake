# GoogleTest for a Windows build: Debian ships no mingw-w64 build of it, so it is built
# here from Debian's source package (googletest, in /usr/src/googletest) into the build
# tree. It brings the GTest::gtest, GTest::gtest_main and GTest::gmock targets.
set(googletest_source /usr/src/googletest)
if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's source is missing: apt-get install googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
