# The Debian package: /usr/bin/dualmaster, /usr/bin/dualmaster-instrument (and
# dualmaster-cli once it exists), their man pages, the desktop entry, the
# AppStream metainfo, the icon in the hicolor theme and the documents Debian
# asks for. Depends comes from dpkg-shlibdeps.
include(GNUInstallDirs)
set(staging ${CMAKE_CURRENT_BINARY_DIR}/deb)

install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# gzip -n: no name or time inside, so the same text gives the same bytes.
function(dm_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${staging}/${name}
    COMMAND gzip -n -9 -f ${staging}/${name}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(compressed)
foreach(program ${programs})
  set(page ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
  if(NOT EXISTS ${page})
    message(WARNING "packaging: ${program} has no man page docs/man/${program}.1")
    continue()
  endif()
  dm_gzip(${page} ${staging}/${program}.1.gz)
  list(APPEND compressed ${staging}/${program}.1.gz)
  install(FILES ${staging}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Configured beside the staging folder: dm_gzip compresses a copy in place,
# and the copy must not be its own source.
configure_file(debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
dm_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog ${staging}/changelog.gz)
list(APPEND compressed ${staging}/changelog.gz)
add_custom_target(dualmaster_package_documents ALL DEPENDS ${compressed})
set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/dualmaster)
install(FILES ${staging}/changelog.gz debian/copyright debian/README.Debian DESTINATION ${docdir})

configure_file(linux/desktop.in ${staging}/${DM_APP_ID}.desktop @ONLY)
install(FILES ${staging}/${DM_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)

set(DM_METAINFO_BINARIES "")
foreach(program ${programs})
  string(APPEND DM_METAINFO_BINARIES "    <binary>${program}</binary>\n")
endforeach()
configure_file(linux/metainfo.xml.in ${staging}/${DM_APP_ID}.metainfo.xml @ONLY)
install(FILES ${staging}/${DM_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

set(icons ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
foreach(size ${DM_ICON_SIZES})
  install(FILES ${DM_ICON_PNG_${size}} DESTINATION ${icons}/${size}x${size}/apps
          RENAME dualmaster.png)
endforeach()
install(FILES ${DM_ICON_SVG} DESTINATION ${icons}/scalable/apps RENAME dualmaster.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DM_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
