# The Debian package: /usr/bin/dualmaster, /usr/bin/dualmaster-instrument and
# /usr/bin/dualmaster-cli, their man pages (dualmaster-cli's in Chinese too),
# dualmaster-cli's completion for bash and zsh, the desktop entry, the
# AppStream metainfo, the icon in the hicolor theme, the documents Debian
# asks for and, when given, the web page in /usr/share/dualmaster/web.
# Depends comes from dpkg-shlibdeps; Recommends names a font with the
# window's Chinese glyphs.
include(GNUInstallDirs)
set(staging ${CMAKE_CURRENT_BINARY_DIR}/deb)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(deb_name dualmaster_${DM_DEBIAN_VERSION}_${architecture}.deb)
dm_manifest_package(deb FILE ${deb_name} ROOT "usr/")

foreach(program ${programs})
  dm_ship_program(${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# gzip -n: no name or time inside, so the same text gives the same bytes.
# The copy is compressed in the output's own folder.
function(dm_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${name}
    COMMAND gzip -n -9 -f ${folder}/${name}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# The man pages with this release's version and date in their footers: the
# pages in docs/man leave both to the build. A translation is the page of the
# same name in docs/man/<locale>/, installed under man/<locale>/man1.
set(compressed)
set(pages ${CMAKE_CURRENT_BINARY_DIR}/man)
function(dm_ship_man_page page locale)
  get_filename_component(name ${page} NAME)
  set(folder man1)
  if(locale)
    set(folder ${locale}/man1)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  file(READ ${page} text)
  # The header's section name in the page's own language.
  set(section "User Commands")
  if(locale MATCHES "^zh")
    set(section "用户命令")
  endif()
  string(REGEX REPLACE "^\\.TH ([^ ]+) ([0-9]) [^\n]*"
         ".TH \\1 \\2 \"${DM_RELEASE_DATE}\" \"dualmaster ${PROJECT_VERSION}\" \"${section}\""
         text "${text}")
  dm_write_text(${pages}/${folder}/${name} "${text}")
  dm_gzip(${pages}/${folder}/${name} ${staging}/${folder}/${name}.gz)
  set(compressed ${compressed} ${staging}/${folder}/${name}.gz PARENT_SCOPE)
  dm_ship_file(${staging}/${folder}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${folder}
               KIND man)
endfunction()
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/docs/man
     ${PROJECT_SOURCE_DIR}/docs/man/*)
set(translations)
foreach(entry ${entries})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/docs/man/${entry})
    list(APPEND translations ${entry})
  endif()
endforeach()
foreach(program ${programs})
  set(page ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
  if(NOT EXISTS ${page})
    message(WARNING "packaging: ${program} has no man page docs/man/${program}.1")
    continue()
  endif()
  dm_ship_man_page(${page} "")
  foreach(locale ${translations})
    if(EXISTS ${PROJECT_SOURCE_DIR}/docs/man/${locale}/${program}.1)
      dm_ship_man_page(${PROJECT_SOURCE_DIR}/docs/man/${locale}/${program}.1 ${locale})
    endif()
  endforeach()
endforeach()

# The shells' completion of dualmaster-cli, in the folders bash-completion
# and zsh load completions from by the command's name.
if(TARGET dualmaster-cli)
  dm_ship_file(${PROJECT_SOURCE_DIR}/cli/completion/dualmaster-cli.bash
               DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
               RENAME dualmaster-cli KIND completion)
  dm_ship_file(${PROJECT_SOURCE_DIR}/cli/completion/_dualmaster-cli
               DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions KIND completion)
endif()

# The web page's static folder, as the web build installs it (cmake --install
# of the web-release preset puts it in share/dualmaster/web): the same files
# in /usr/share/dualmaster/web, and zipped beside the .deb by
# scripts/package.sh. Without it the package holds the programs only.
set(DM_WEB_FOLDER "" CACHE PATH "The web page's installed static folder, for the package")
if(DM_WEB_FOLDER)
  if(NOT EXISTS ${DM_WEB_FOLDER}/index.html)
    message(FATAL_ERROR "packaging: DM_WEB_FOLDER ${DM_WEB_FOLDER} holds no web page (index.html)")
  endif()
  file(GLOB_RECURSE web_files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${DM_WEB_FOLDER}
       ${DM_WEB_FOLDER}/*)
  list(SORT web_files)
  foreach(file ${web_files})
    get_filename_component(folder ${file} DIRECTORY)
    set(destination ${CMAKE_INSTALL_DATAROOTDIR}/dualmaster/web)
    if(folder)
      string(APPEND destination /${folder})
    endif()
    dm_ship_file(${DM_WEB_FOLDER}/${file} DESTINATION ${destination} KIND web)
  endforeach()
  dm_json_string("dualmaster-web-${PROJECT_VERSION}.zip" web_zip)
  dm_json_string("dualmaster-web-${PROJECT_VERSION}/" web_zip_root)
  dm_json_string("${DM_WEB_FOLDER}" web_folder)
  dm_manifest_set(web_zip "{\"file\": ${web_zip}, \"root\": ${web_zip_root}, \"folder\": ${web_folder}}")
endif()

# Written beside the staging folder: dm_gzip compresses a copy in place, and
# the copy must not be its own source.
# A version with a Debian revision keeps its Debian changelog under the name
# Debian gives it for such a package.
dm_write_text(${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian "${DM_DEBIAN_CHANGELOG}")
dm_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian ${staging}/changelog.Debian.gz)
list(APPEND compressed ${staging}/changelog.Debian.gz)
add_custom_target(dualmaster_package_documents ALL DEPENDS ${compressed})

set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/dualmaster)
set(DM_COPYRIGHT_CLI "")
set(DM_COPYRIGHT_CLI_LICENCES "")
if(TARGET dualmaster-cli)
  file(READ debian/copyright-cli.txt DM_COPYRIGHT_CLI)
  file(READ debian/copyright-cli-licences.txt DM_COPYRIGHT_CLI_LICENCES)
  string(STRIP "${DM_COPYRIGHT_CLI}" DM_COPYRIGHT_CLI)
  string(STRIP "${DM_COPYRIGHT_CLI_LICENCES}" DM_COPYRIGHT_CLI_LICENCES)
  string(PREPEND DM_COPYRIGHT_CLI "\n")
  string(PREPEND DM_COPYRIGHT_CLI_LICENCES "\n")
endif()
set(DM_COPYRIGHT_INSTRUMENT "")
if(TARGET dualmaster-instrument)
  file(READ debian/copyright-instrument.txt DM_COPYRIGHT_INSTRUMENT)
  string(STRIP "${DM_COPYRIGHT_INSTRUMENT}" DM_COPYRIGHT_INSTRUMENT)
  string(PREPEND DM_COPYRIGHT_INSTRUMENT "\n")
endif()
set(DM_COPYRIGHT_WEB "")
if(DM_WEB_FOLDER)
  file(READ debian/copyright-web.txt DM_COPYRIGHT_WEB)
  string(STRIP "${DM_COPYRIGHT_WEB}" DM_COPYRIGHT_WEB)
  string(PREPEND DM_COPYRIGHT_WEB "\n\n")
endif()
configure_file(debian/copyright.in ${staging}/copyright @ONLY)
dm_third_party_notices(notices)
if(DM_WEB_FOLDER)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/notices/emscripten.txt web_notice)
  string(APPEND notices "\n${DM_NOTICE_RULE}\n\nIn the web page, "
         "/usr/share/dualmaster/web (also in its folder, THIRD-PARTY-NOTICES.txt):\n\n"
         "${web_notice}")
endif()
dm_write_text(${staging}/THIRD-PARTY-NOTICES.txt "${notices}")
dm_ship_file(${staging}/changelog.Debian.gz DESTINATION ${docdir} KIND changelog)
# The package has no bug tracker of Debian's for its changelog to close bugs in.
dm_ship_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/lintian-overrides DESTINATION
             ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME dualmaster KIND doc)
dm_ship_file(${staging}/copyright DESTINATION ${docdir} KIND copyright)
dm_ship_file(${staging}/THIRD-PARTY-NOTICES.txt DESTINATION ${docdir} KIND notices)
dm_ship_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/README.Debian DESTINATION ${docdir} KIND doc)

configure_file(linux/desktop.in ${staging}/${DM_APP_ID}.desktop @ONLY)
dm_ship_file(${staging}/${DM_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications
             KIND desktop)

set(DM_METAINFO_BINARIES "")
foreach(program ${programs})
  string(APPEND DM_METAINFO_BINARIES "    <binary>${program}</binary>\n")
endforeach()
configure_file(linux/metainfo.xml.in ${staging}/${DM_APP_ID}.metainfo.xml @ONLY)
dm_ship_file(${staging}/${DM_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo
             KIND metainfo)

set(icons ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
foreach(size ${DM_ICON_SIZES})
  dm_ship_file(${DM_ICON_PNG_${size}} DESTINATION ${icons}/${size}x${size}/apps
               RENAME dualmaster.png KIND icon)
endforeach()
dm_ship_file(${DM_ICON_SVG} DESTINATION ${icons}/scalable/apps RENAME dualmaster.svg KIND icon)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME ${deb_name})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DM_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${architecture})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DM_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window is Chinese only: without such a font every label is boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
