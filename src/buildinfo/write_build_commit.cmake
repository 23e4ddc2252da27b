# Writes OUTPUT, a header that defines DM_BUILD_COMMIT, when its text changed:
# - a source tarball made by git archive carries the commit in
#   archived_commit.txt (export-subst, see .gitattributes);
# - a checkout of SOURCE_DIR asks git, and marks uncommitted changes to
#   tracked files with "-dirty";
# - anything else is "unknown".
# The commit is 12 hex digits of the full hash, the same in every clone.
# Nothing here depends on the time, so SOURCE_DATE_EPOCH builds stay the same.
cmake_minimum_required(VERSION 3.25)

set(commit unknown)
file(READ ${CMAKE_CURRENT_LIST_DIR}/archived_commit.txt archived)
string(STRIP "${archived}" archived)
string(LENGTH "${archived}" length)
if(archived MATCHES "^[0-9a-f]+$" AND length EQUAL 40)
  string(SUBSTRING "${archived}" 0 12 commit)
else()
  find_program(git git)
  if(git)
    # Only the checkout of these sources: a tarball unpacked inside some other
    # repository must not take that one's commit.
    execute_process(COMMAND ${git} -C ${SOURCE_DIR} rev-parse --show-toplevel HEAD
                    OUTPUT_VARIABLE answer RESULT_VARIABLE failed ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" answer "${answer}")
    list(LENGTH answer parts)
    if(NOT failed AND parts EQUAL 2)
      list(GET answer 0 top)
      list(GET answer 1 head)
      file(REAL_PATH ${SOURCE_DIR} source)
      file(REAL_PATH ${top} top)
      if(top STREQUAL source AND head MATCHES "^[0-9a-f]+$")
        string(SUBSTRING "${head}" 0 12 commit)
        execute_process(COMMAND ${git} -C ${SOURCE_DIR} diff --quiet HEAD --
                        RESULT_VARIABLE changed ERROR_QUIET)
        if(changed EQUAL 1)
          string(APPEND commit "-dirty")
        endif()
      endif()
    endif()
  endif()
endif()

set(text "/* Written by write_build_commit.cmake at every build. */\n#define DM_BUILD_COMMIT \"${commit}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
