# The notices of other projects' code in the programs: one file each in
# notices/, and which of them this build's packages need. The packages ship
# them as THIRD-PARTY-NOTICES.txt. The package test checks this list against
# what the build really compiled and linked (notices/sources.txt says which
# Debian package's code each notice covers), so a library added to the build
# without its notice fails there.
set(DM_NOTICES)
if(TARGET dualmaster-cli)
  list(APPEND DM_NOTICES CLI11 nlohmann-json)
endif()
if(WIN32)
  list(APPEND DM_NOTICES mingw-w64-runtime)
else()
  list(APPEND DM_NOTICES Qt)
endif()

# THIRD-PARTY-NOTICES.txt: a head, then each notice whole.
function(dm_third_party_notices out)
  set(rule "==============================================================================")
  set(text "Third-party notices of dualmaster ${PROJECT_VERSION}\n\n")
  string(APPEND text
    "The programs hold code of the projects below. Each is used under the licence\n"
    "whose text follows its name. dualmaster's own licence is the MIT licence\n"
    "(LICENSE.txt; on Debian, /usr/share/doc/dualmaster/copyright).\n")
  foreach(notice IN LISTS DM_NOTICES)
    file(READ ${CMAKE_CURRENT_LIST_DIR}/notices/${notice}.txt body)
    string(APPEND text "\n${rule}\n\n${body}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# For the test: each notice's name and the file it comes from.
set(notice_entries)
foreach(notice IN LISTS DM_NOTICES)
  dm_json_string(${notice} name)
  dm_json_string(${CMAKE_CURRENT_LIST_DIR}/notices/${notice}.txt source)
  list(APPEND notice_entries "{\"name\": ${name}, \"source\": ${source}}")
endforeach()
list(JOIN notice_entries ", " notice_entries)
dm_manifest_set(notices "[${notice_entries}]")
dm_json_string(${CMAKE_CURRENT_LIST_DIR}/notices/sources.txt sources)
dm_manifest_set(notice_sources "${sources}")
