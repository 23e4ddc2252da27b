# The Windows artifacts: the portable zip and the NSIS installer, both with
# the exes at the top, 说明.txt and LICENSE.txt beside them.
install(TARGETS ${programs} RUNTIME DESTINATION .)

set(DM_README_CLI_TEXT "")
if(TARGET dualmaster-cli)
  set(DM_README_CLI_TEXT
    "\n命令行：dualmaster-cli.exe 在命令提示符中完成同样的读取和设置，\n"
    "用法见 dualmaster-cli.exe --help。\n")
  string(JOIN "" DM_README_CLI_TEXT ${DM_README_CLI_TEXT})
endif()
configure_file(windows/readme.txt.in ${CMAKE_CURRENT_BINARY_DIR}/说明.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/说明.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
        DESTINATION .)

set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_FILE_NAME dualmaster-${PROJECT_VERSION}-win64)
# CPack takes NSIS.template.in from the module path: ours replaces its own.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(CPACK_DM_SHORTCUT_NAME "${DM_SHORTCUT_NAME}")
set(CPACK_DM_ICON ${DM_ICON_ICO})
set(CPACK_DM_CLI_EXE "")
if(TARGET dualmaster-cli)
  set(CPACK_DM_CLI_EXE dualmaster-cli.exe)
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack_windows.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
  "# Written by CMake: the installer's own file name.\n"
  "if(CPACK_GENERATOR STREQUAL \"NSIS\")\n"
  "  set(CPACK_PACKAGE_FILE_NAME dualmaster-${PROJECT_VERSION}-win64-setup)\n"
  "endif()\n")
