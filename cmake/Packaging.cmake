# What `cmake --install` puts in place and what CPack packs: the programs of a product
# folder side by side with the wizard's help file, where the wizard looks for it. The
# folder is the installation prefix itself:
#   Linux    /opt/relaydesk unless --prefix says otherwise; `cpack` makes a .deb of it
#            (its dependencies found by dpkg-shlibdeps);
#   Windows  build-windows/Relaydesk unless --prefix says otherwise (a cross build has
#            no Windows folder to install into); `cpack` makes a .zip of it.
# The Windows programs are self-contained (the compiler's runtime is linked in), so no
# DLL travels with them: they need only the system's own.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  if(WIN32)
    set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/Relaydesk CACHE PATH "Installation folder" FORCE)
  else()
    set(CMAKE_INSTALL_PREFIX /opt/relaydesk CACHE PATH "Installation folder" FORCE)
  endif()
endif()

# The wizard, its help viewer and the vendor's tools, as far as this build makes them.
foreach(program relaydesk relaydesk-hh razud relaydesk-sign relaydesk-reg)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
install(FILES ${RELAYDESK_INSTALL_CHM} DESTINATION .)

set(CPACK_PACKAGE_NAME relaydesk)
set(CPACK_PACKAGE_VENDOR "Relaydesk")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Web installation and upgrade wizard of Quillmark")
set(CPACK_PACKAGE_CONTACT "Relaydesk developers <relaydesk@localhost>")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /opt/relaydesk)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
endif()
include(CPack)
