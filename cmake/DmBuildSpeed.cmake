# How the builds go fast: through a compiler cache and a faster linker when
# they are installed. Neither changes what is built; each can be turned off.

# ccache, when installed and no launcher was chosen. The base folder makes
# the paths under it relative to the build folder before they are hashed, so
# that a clone in another folder below it hits what this one compiled; the
# default is the top folder of the clone's path (/work, /home, /tmp), which
# leaves the system's headers absolute. NOHASHDIR keeps the build folder,
# which -g writes into the objects, out of the hash. Sloppy about the locale:
# the compiler's messages may come back in another language, but a build run
# with LC_ALL set (scripts/package.sh) hits what one without it compiled.
# CCACHE_DISABLE=1 in the environment of a build still bypasses the cache.
option(DM_COMPILER_CACHE "Compile through ccache when it is installed" ON)
if(DM_COMPILER_CACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(DM_CCACHE ccache)
  if(DM_CCACHE)
    if(DEFINED ENV{CCACHE_BASEDIR})
      set(base_dir "$ENV{CCACHE_BASEDIR}")
    else()
      string(REGEX MATCH "^/[^/]+" base_dir "${PROJECT_SOURCE_DIR}")
    endif()
    # An absolute prefix map only names this clone's folder; under the
    # cache every path it would map is already relative (mapped below).
    set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${base_dir} CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=locale
      "CCACHE_IGNOREOPTIONS=-ffile-prefix-map=/* -fmacro-prefix-map=/*" ${DM_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
    # A unity source includes its sources by their absolute paths, which
    # __FILE__ (in every test assertion) would put into the preprocessed
    # text that the cache hashes: named from the source folder instead, they
    # are the same in every clone.
    add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
    # The cache hands the compiler the source paths relative to the build
    # folder: a build that maps the source folder out of what it writes
    # (the release presets) maps that form away too, so that a cached
    # build and an uncached one give the same bytes.
    if(CMAKE_CXX_FLAGS MATCHES "-ffile-prefix-map=")
      file(RELATIVE_PATH to_sources ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
      string(REGEX REPLACE "/+$" "" to_sources "${to_sources}")
      string(APPEND CMAKE_CXX_FLAGS " -ffile-prefix-map=${to_sources}/=")
    endif()
  endif()
endif()

# mold links the Linux programs in a fraction of ld's time; it makes no
# Windows executables.
option(DM_FAST_LINKER "Link with mold when it is installed (Linux)" ON)
if(DM_FAST_LINKER AND NOT WIN32 AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  find_program(DM_MOLD mold)
  if(DM_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()
