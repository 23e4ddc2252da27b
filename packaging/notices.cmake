# The notices of other projects' code in the programs: one file each in
# notices/, and which programs of this build hold each. The packages ship
# them as THIRD-PARTY-NOTICES.txt, each notice headed by the programs that
# hold its code. The package test checks these lists, program by program,
# against what each program really compiled and linked (notices/sources.txt
# says which Debian package's code each notice covers), so a library added to
# a program without its notice fails there.
if(WIN32)
  set(platform_notice mingw-w64-runtime)
else()
  set(platform_notice Qt)
endif()
set(DM_NOTICES_dualmaster ${platform_notice})
set(DM_NOTICES_dualmaster-cli CLI11 nlohmann-json ${platform_notice})
# The records' databases, where the libraries are (not for Windows); SQLite,
# in the public domain, asks no notice.
if(NOT WIN32)
  list(APPEND DM_NOTICES_dualmaster-cli PostgreSQL)
endif()
# Its options are read with CLI11; it has no window and no Qt.
set(DM_NOTICES_dualmaster-instrument CLI11)
# The name each notice's project goes by in debian/copyright.
set(DM_NOTICE_NAME_CLI11 "CLI11")
set(DM_NOTICE_NAME_nlohmann-json "JSON for Modern C++")
set(DM_NOTICE_NAME_Qt "Qt 6")
set(DM_NOTICE_NAME_mingw-w64-runtime "mingw-w64")
set(DM_NOTICE_NAME_PostgreSQL "PostgreSQL")

set(DM_NOTICES)
foreach(program IN LISTS programs)
  list(APPEND DM_NOTICES ${DM_NOTICES_${program}})
endforeach()
list(REMOVE_DUPLICATES DM_NOTICES)

# The programs of this build that hold a notice's code.
function(dm_notice_holders notice out)
  set(holders)
  foreach(program IN LISTS programs)
    if(notice IN_LIST DM_NOTICES_${program})
      list(APPEND holders ${program})
    endif()
  endforeach()
  set(${out} ${holders} PARENT_SCOPE)
endfunction()

# The same for a notice's heading, by the names users see: on Windows the exes.
function(dm_notice_programs notice out)
  dm_notice_holders(${notice} holders)
  if(WIN32)
    list(TRANSFORM holders APPEND .exe)
  endif()
  list(JOIN holders ", " holders)
  set(${out} "${holders}" PARENT_SCOPE)
endfunction()

set(DM_NOTICE_RULE "==============================================================================")

# THIRD-PARTY-NOTICES.txt: a head, then each notice whole.
function(dm_third_party_notices out)
  set(text "Third-party notices of dualmaster ${PROJECT_VERSION}\n\n")
  string(APPEND text
    "The programs hold code of the projects below. Each is used under the licence\n"
    "whose text follows its name. dualmaster's own licence is the MIT licence\n"
    "(LICENSE.txt; on Debian, /usr/share/doc/dualmaster/copyright).\n")
  foreach(notice IN LISTS DM_NOTICES)
    file(READ ${CMAKE_CURRENT_LIST_DIR}/notices/${notice}.txt body)
    dm_notice_programs(${notice} holders)
    string(APPEND text "\n${DM_NOTICE_RULE}\n\nIn ${holders}:\n\n${body}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# For the test: each notice's name and the file it comes from.
set(notice_entries)
foreach(notice IN LISTS DM_NOTICES)
  dm_json_string(${notice} name)
  dm_json_string(${CMAKE_CURRENT_LIST_DIR}/notices/${notice}.txt source)
  dm_json_string("${DM_NOTICE_NAME_${notice}}" project)
  dm_notice_programs(${notice} holders)
  dm_json_string("${holders}" holders)
  dm_notice_holders(${notice} held)
  set(held_by)
  foreach(program IN LISTS held)
    dm_json_string(${program} holder)
    list(APPEND held_by "${holder}")
  endforeach()
  list(JOIN held_by ", " held_by)
  list(APPEND notice_entries "{\"name\": ${name}, \"source\": ${source}, \"project\": ${project}, \"heading\": ${holders}, \"programs\": [${held_by}]}")
endforeach()
list(JOIN notice_entries ", " notice_entries)
dm_manifest_set(notices "[${notice_entries}]")
dm_json_string(${CMAKE_CURRENT_LIST_DIR}/notices/sources.txt sources)
dm_manifest_set(notice_sources "${sources}")
