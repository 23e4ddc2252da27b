# What each package of this build holds, said once: the install rules come
# from these functions, and so does package-manifest.json in the build
# folder, which scripts/test-packages.sh reads instead of listing the
# programs, the version, the files and their paths itself.
#
#   dm_manifest_package(<package> FILE <artifact name> ROOT <prefix of its paths>)
#   dm_ship_program(<target> DESTINATION <folder>)
#   dm_ship_file(<source> DESTINATION <folder> [RENAME <name>] KIND <kind>)
#       install a file into every package of this build and record it;
#   dm_manifest_file(<package> PATH <path> [SOURCE <file>] KIND <kind>)
#       record a file that one package gets some other way;
#   dm_manifest_set(<key> <JSON value>)   a fact of the build for the tests;
#   dm_manifest_write()                  writes the manifest.
# A path is relative to the package's root; a source is the file shipped,
# byte for byte unless the package strips it (a program in the .deb). The
# kind tells the tests what the file is for: program, man, readme, licence,
# notices, desktop, metainfo, changelog, copyright, doc, icon, uninstaller,
# completion.

set_property(GLOBAL PROPERTY DM_MANIFEST_PACKAGES "")
set_property(GLOBAL PROPERTY DM_MANIFEST_FACTS "")

function(dm_json_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(dm_manifest_package package)
  cmake_parse_arguments(ARG "" "FILE;ROOT" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY DM_MANIFEST_PACKAGES ${package})
  set_property(GLOBAL PROPERTY DM_MANIFEST_${package}_FILE "${ARG_FILE}")
  set_property(GLOBAL PROPERTY DM_MANIFEST_${package}_ROOT "${ARG_ROOT}")
  set_property(GLOBAL PROPERTY DM_MANIFEST_${package}_FILES "")
endfunction()

function(dm_manifest_file package)
  cmake_parse_arguments(ARG "" "PATH;SOURCE;KIND;PROGRAM" "" ${ARGN})
  dm_json_string("${ARG_PATH}" path)
  dm_json_string("${ARG_KIND}" kind)
  set(entry "{\"path\": ${path}, \"kind\": ${kind}")
  if(DEFINED ARG_SOURCE)
    dm_json_string("${ARG_SOURCE}" source)
    string(APPEND entry ", \"source\": ${source}")
  endif()
  if(DEFINED ARG_PROGRAM)
    dm_json_string("${ARG_PROGRAM}" program)
    string(APPEND entry ", \"program\": ${program}")
  endif()
  string(APPEND entry "}")
  # The entries hold ';' nowhere, so a list keeps them apart.
  set_property(GLOBAL APPEND PROPERTY DM_MANIFEST_${package}_FILES "${entry}")
endfunction()

# The packages that get what dm_ship_* install: every one of this build but
# those that take a file of their own instead (dm_ship_file EXCEPT).
function(dm_ship_record path source kind)
  cmake_parse_arguments(ARG "" "PROGRAM" "EXCEPT" ${ARGN})
  get_property(packages GLOBAL PROPERTY DM_MANIFEST_PACKAGES)
  foreach(package IN LISTS packages)
    if(NOT package IN_LIST ARG_EXCEPT)
      set(program)
      if(DEFINED ARG_PROGRAM)
        set(program PROGRAM ${ARG_PROGRAM})
      endif()
      dm_manifest_file(${package} PATH "${path}" SOURCE "${source}" KIND ${kind} ${program})
    endif()
  endforeach()
endfunction()

function(dm_ship_program target)
  cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${ARG_DESTINATION})
  set(folder "${ARG_DESTINATION}/")
  if(ARG_DESTINATION STREQUAL ".")
    set(folder "")
  endif()
  dm_ship_record("${folder}$<TARGET_FILE_NAME:${target}>" "$<TARGET_FILE:${target}>" program
                 PROGRAM ${target})
endfunction()

function(dm_ship_file source)
  cmake_parse_arguments(ARG "" "DESTINATION;RENAME;KIND" "EXCEPT" ${ARGN})
  get_filename_component(name "${source}" NAME)
  if(DEFINED ARG_RENAME)
    set(name ${ARG_RENAME})
    install(FILES ${source} DESTINATION ${ARG_DESTINATION} RENAME ${name})
  else()
    install(FILES ${source} DESTINATION ${ARG_DESTINATION})
  endif()
  set(folder "${ARG_DESTINATION}/")
  if(ARG_DESTINATION STREQUAL ".")
    set(folder "")
  endif()
  dm_ship_record("${folder}${name}" "${source}" ${ARG_KIND} EXCEPT ${ARG_EXCEPT})
endfunction()

function(dm_manifest_set key value)
  dm_json_string("${key}" key)
  set_property(GLOBAL APPEND PROPERTY DM_MANIFEST_FACTS "${key}: ${value}")
endfunction()

function(dm_manifest_write output)
  get_property(facts GLOBAL PROPERTY DM_MANIFEST_FACTS)
  get_property(packages GLOBAL PROPERTY DM_MANIFEST_PACKAGES)
  set(package_texts)
  foreach(package IN LISTS packages)
    get_property(file GLOBAL PROPERTY DM_MANIFEST_${package}_FILE)
    get_property(root GLOBAL PROPERTY DM_MANIFEST_${package}_ROOT)
    get_property(files GLOBAL PROPERTY DM_MANIFEST_${package}_FILES)
    dm_json_string("${file}" file)
    dm_json_string("${root}" root)
    list(JOIN files ",\n        " files)
    string(CONCAT text
      "\"${package}\": {\n      \"file\": ${file},\n      \"root\": ${root},\n"
      "      \"files\": [\n        ${files}\n      ]\n    }")
    list(APPEND package_texts "${text}")
  endforeach()
  list(JOIN facts ",\n  " facts)
  list(JOIN package_texts ",\n    " packages_text)
  file(GENERATE OUTPUT ${output}
       CONTENT "{\n  ${facts},\n  \"packages\": {\n    ${packages_text}\n  }\n}\n")
endfunction()
