# The Windows artifacts: the portable zip and the NSIS installer, both with
# the exes at the top and README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt
# beside them. The two README.txt differ: each says how its form is removed.
# Every text has CRLF line ends, for Notepad on Windows 7.
set(zip_name dualmaster-${PROJECT_VERSION}-win64)
dm_manifest_package(zip FILE ${zip_name}.zip ROOT "${zip_name}/")
dm_manifest_package(installer FILE ${zip_name}-setup.exe ROOT "")

foreach(program ${programs})
  dm_ship_program(${program} DESTINATION .)
endforeach()

# README.txt: the common text, the command-line program's paragraph and the
# form's own.
function(dm_readme form output)
  set(DM_README_CLI "")
  if(TARGET dualmaster-cli)
    file(READ windows/readme-cli.txt DM_README_CLI)
    if(form STREQUAL "installed")
      file(READ windows/readme-installed-path.txt path_text)
      string(APPEND DM_README_CLI "${path_text}")
    endif()
  endif()
  file(READ windows/readme-${form}.txt DM_README_FORM)
  file(READ windows/readme.txt.in template)
  string(CONFIGURE "${template}" text @ONLY)
  dm_write_text(${output} "${text}" CRLF)
endfunction()
foreach(part readme.txt.in readme-cli.txt readme-installed-path.txt readme-portable.txt
             readme-installed.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_CURRENT_SOURCE_DIR}/windows/${part})
endforeach()
set(portable_readme ${CMAKE_CURRENT_BINARY_DIR}/portable/README.txt)
set(installed_readme ${CMAKE_CURRENT_BINARY_DIR}/installed/README.txt)
dm_readme(portable ${portable_readme})
dm_readme(installed ${installed_readme})
dm_ship_file(${portable_readme} DESTINATION . KIND readme EXCEPT installer)
dm_manifest_file(installer PATH README.txt SOURCE ${installed_readme} KIND readme)
list(APPEND DM_UNSTAGED_FILES ${installed_readme})

file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
dm_write_text(${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt "${licence}" CRLF)
dm_third_party_notices(notices)
dm_write_text(${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt "${notices}" CRLF)
dm_ship_file(${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION . KIND licence)
dm_ship_file(${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION . KIND notices)
dm_manifest_file(installer PATH uninstall.exe KIND uninstaller)
# What the installer makes besides its files: its folder's name (in Program
# Files, or the user's programs folder), its key under ...\Uninstall, the
# Start-menu shortcut and the name in Add or Remove Programs.
foreach(fact IN ITEMS CPACK_PACKAGE_INSTALL_DIRECTORY CPACK_PACKAGE_INSTALL_REGISTRY_KEY
                      DM_SHORTCUT_NAME)
  dm_json_string("${${fact}}" json_${fact})
endforeach()
dm_manifest_set(installer "{\"folder\": ${json_CPACK_PACKAGE_INSTALL_DIRECTORY}, \"registry_key\": ${json_CPACK_PACKAGE_INSTALL_REGISTRY_KEY}, \"shortcut\": ${json_DM_SHORTCUT_NAME}, \"display_name\": ${json_DM_SHORTCUT_NAME}}")

set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_FILE_NAME ${zip_name})
# CPack takes NSIS.template.in from the module path: ours replaces its own.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(CPACK_DM_SHORTCUT_NAME "${DM_SHORTCUT_NAME}")
set(CPACK_DM_COPYRIGHT "${DM_COPYRIGHT}")
set(CPACK_DM_ICON ${DM_ICON_ICO})
set(CPACK_DM_README ${installed_readme})
set(CPACK_DM_CLI_EXE "")
if(TARGET dualmaster-cli)
  set(CPACK_DM_CLI_EXE dualmaster-cli.exe)
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack_windows.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
  "# Written by CMake: the installer's own file name, and whether CPack signs\n"
  "# (a code-signing key in the environment when it runs).\n"
  "if(CPACK_GENERATOR STREQUAL \"NSIS\")\n"
  "  set(CPACK_PACKAGE_FILE_NAME ${zip_name}-setup)\n"
  "endif()\n"
  "set(CPACK_DM_SIGN \"\")\n"
  "if(NOT \"\$ENV{DM_SIGN_CERT}\" STREQUAL \"\")\n"
  "  set(CPACK_DM_SIGN ${PROJECT_SOURCE_DIR}/scripts/lib/sign.sh)\n"
  "endif()\n")
# The staged exes signed before they are packed; the installer and its
# uninstaller by makensis itself (!finalize, !uninstfinalize).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/windows/sign_staged.cmake)
