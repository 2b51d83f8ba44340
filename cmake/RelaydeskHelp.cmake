# relaydesk_add_help_file(TARGET name SOURCE_DIR dir PROJECT file.hhp OUTPUT path.chm
#                         [ENCODING code-page])
# Compiles a help project with chmcmd during the build. The project's folder is copied
# into the build tree first, so the compiler writes nothing into the sources; the
# compiled file is then copied to OUTPUT. The target is part of the default build.
# With ENCODING (an iconv name such as CP1251), the project is kept in UTF-8 in the
# sources and its texts and file names are written in that code page before compiling.
function(relaydesk_add_help_file)
  cmake_parse_arguments(H "" "TARGET;SOURCE_DIR;PROJECT;OUTPUT;ENCODING" "" ${ARGN})
  set(recode "")
  if(H_ENCODING)
    set(recode COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/recode-help-project.sh ${CMAKE_CURRENT_BINARY_DIR}/${H_TARGET}-project ${H_ENCODING})
  endif()
  find_program(RELAYDESK_CHMCMD chmcmd REQUIRED)
  file(STRINGS ${H_SOURCE_DIR}/${H_PROJECT} compiled REGEX "^Compiled file=")
  string(REGEX REPLACE "^Compiled file=" "" compiled "${compiled}")
  string(STRIP "${compiled}" compiled)
  if(compiled STREQUAL "")
    message(FATAL_ERROR "${H_PROJECT} names no compiled file")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${H_SOURCE_DIR}/*)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${H_TARGET}-project)
  add_custom_command(
    OUTPUT ${H_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${H_SOURCE_DIR} ${stage}
    ${recode}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${RELAYDESK_CHMCMD} --verbosity 0 ${H_PROJECT}
    COMMAND ${CMAKE_COMMAND} -E copy ${stage}/${compiled} ${H_OUTPUT}
    DEPENDS ${sources}
    COMMENT "Compiling help file ${H_OUTPUT}"
    VERBATIM)
  add_custom_target(${H_TARGET} ALL DEPENDS ${H_OUTPUT})
endfunction()
