# Run by CPack once the files are staged, before it packs them: with a
# code-signing key in the environment (scripts/lib/sign.sh), the exes in the
# zip and the installer are signed ones. Without a key nothing happens.
# CPACK_DM_SIGN is empty unless there is a key (cpack_windows.cmake).
if(NOT CPACK_DM_SIGN)
  return()
endif()
file(GLOB_RECURSE exes "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
foreach(exe IN LISTS exes)
  execute_process(COMMAND "${CPACK_DM_SIGN}" pe "${exe}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "signing ${exe} failed")
  endif()
endforeach()
