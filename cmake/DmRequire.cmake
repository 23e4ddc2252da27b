# dm_require_package(<package> GROUP <group> [OPTION <option>] [COMPONENTS ...])
# find_package that fails the configure when the package is missing, naming
# the group of scripts/install-deps.sh that installs it and the option that
# turns off the part needing it. A macro, so that what the package's config
# sets stays visible to the caller.
macro(dm_require_package package)
  cmake_parse_arguments(dm_require "" "GROUP;OPTION" "COMPONENTS" ${ARGN})
  if(dm_require_COMPONENTS)
    find_package(${package} QUIET COMPONENTS ${dm_require_COMPONENTS})
  else()
    find_package(${package} QUIET)
  endif()
  if(NOT ${package}_FOUND)
    set(dm_require_what "${package}")
    if(dm_require_COMPONENTS)
      list(JOIN dm_require_COMPONENTS ", " dm_require_list)
      string(APPEND dm_require_what " (${dm_require_list})")
    endif()
    set(dm_require_off "")
    if(dm_require_OPTION)
      set(dm_require_off ", or configure with -D${dm_require_OPTION}=OFF")
    endif()
    message(FATAL_ERROR "${dm_require_what} not found: run scripts/install-deps.sh "
                        "${dm_require_GROUP}${dm_require_off}")
  endif()
endmacro()
