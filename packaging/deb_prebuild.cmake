# Run by CPack between installing into its staging folder and building the Debian package: moves
# the game to /usr/games, compresses the man pages, strips the programs and libraries, and works
# out Depends and Recommends with dpkg-shlibdeps.
# The programs and the patch library give Depends; the movie module, which vnplayer loads only when
# a movie plays, gives Recommends, as do the libraries loaded by name at run time.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(usr "${root}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${usr}/bin")
  message(FATAL_ERROR "deb_prebuild: no staged programs in ${usr}/bin")
endif()

# The game goes to /usr/games, as Debian wants for games; the tools stay in /usr/bin. Both folders
# sit one level under /usr, so the paths vnplayer takes from its own folder (../share/vnplayer/demo,
# ../lib/vnplayer) hold there too.
file(MAKE_DIRECTORY "${usr}/games")
file(RENAME "${usr}/bin/${CPACK_VN_GAME_PROGRAM}" "${usr}/games/${CPACK_VN_GAME_PROGRAM}")

# Man pages, compressed as Debian wants them (-n: the same bytes on every build).
file(GLOB_RECURSE pages "${usr}/share/man/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "deb_prebuild: gzip failed on ${page}")
  endif()
endforeach()

# The staged ELF files, by the magic in their first bytes.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${usr}/*")
set(linked "")
set(loaded "")
set(private_dirs "")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  get_filename_component(name "${file}" NAME)
  get_filename_component(folder "${file}" DIRECTORY)
  if(name STREQUAL CPACK_VN_MOVIE_MODULE)
    list(APPEND loaded "${file}")
  else()
    list(APPEND linked "${file}")
  endif()
  # Stripped as Debian strips: no symbol table, no debugging sections, no .comment or .note;
  # shared objects keep only the symbols needed for relocation.
  set(strip_options --remove-section=.comment --remove-section=.note)
  if(name MATCHES "\\.so$")
    list(APPEND private_dirs "-l${folder}")
    list(APPEND strip_options --strip-unneeded)
  endif()
  execute_process(COMMAND "${CPACK_VN_STRIP}" ${strip_options} "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "deb_prebuild: strip failed on ${file}")
  endif()
endforeach()
list(REMOVE_DUPLICATES private_dirs)
if(NOT loaded)
  message(FATAL_ERROR "deb_prebuild: the movie module ${CPACK_VN_MOVIE_MODULE} is not in the package")
endif()

# dpkg-shlibdeps wants a debian/control beside it, and a DEBIAN folder at the root of the package
# tree to know it (then $ORIGIN and the package's own libraries resolve inside the tree); -l
# names the package's private library folders.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/debian/control" "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
set(marker "")
if(NOT EXISTS "${root}/DEBIAN")
  set(marker "${root}/DEBIAN")
  file(MAKE_DIRECTORY "${marker}")
endif()
find_program(VN_SHLIBDEPS dpkg-shlibdeps)
if(NOT VN_SHLIBDEPS)
  message(FATAL_ERROR "deb_prebuild: dpkg-shlibdeps is missing (Debian package dpkg-dev)")
endif()
execute_process(
  COMMAND "${VN_SHLIBDEPS}" -O ${private_dirs} -dDepends ${linked} -dRecommends ${loaded}
  WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE substvars
  ERROR_VARIABLE warnings
  RESULT_VARIABLE result)
if(marker)
  file(REMOVE_RECURSE "${marker}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "deb_prebuild: dpkg-shlibdeps failed: ${warnings}")
endif()
# The package's own unversioned libraries (libutility.so) cannot be named in a dependency, rightly.
foreach(file IN LISTS linked loaded)
  get_filename_component(name "${file}" NAME)
  string(REPLACE "dpkg-shlibdeps: warning: can't extract name and version from library name '${name}'" "" warnings "${warnings}")
endforeach()
string(STRIP "${warnings}" warnings)
if(warnings)
  message(WARNING "deb_prebuild: dpkg-shlibdeps: ${warnings}")
endif()
set(depends "")
set(recommends "")
if(substvars MATCHES "shlibs:Depends=([^\n]*)")
  set(depends "${CMAKE_MATCH_1}")
endif()
if(substvars MATCHES "shlibs:Recommends=([^\n]*)")
  set(recommends "${CMAKE_MATCH_1}")
endif()
if(depends STREQUAL "" OR recommends STREQUAL "")
  message(FATAL_ERROR "deb_prebuild: dpkg-shlibdeps gave no dependencies: ${substvars}")
endif()

# Libraries loaded by name: the package that holds each on this system.
foreach(library IN LISTS CPACK_VN_RUNTIME_LIBRARIES)
  execute_process(COMMAND /sbin/ldconfig -p OUTPUT_VARIABLE cache)
  if(NOT cache MATCHES "[\t ]${library} \\([^)]*\\) => ([^\n]+)")
    message(FATAL_ERROR "deb_prebuild: ${library} is not installed, so its package is unknown")
  endif()
  # dpkg knows a file by the path its package ships, with or without /usr (/lib links to
  # /usr/lib), and maybe only by the file a link names.
  set(path "${CMAKE_MATCH_1}")
  file(REAL_PATH "${path}" real)
  set(package "")
  foreach(candidate "${path}" "${real}")
    string(REGEX REPLACE "^/usr/" "/" bare "${candidate}")
    foreach(form "${bare}" "/usr${bare}")
      execute_process(COMMAND dpkg-query -S "${form}" OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE result)
      if(result EQUAL 0 AND owner MATCHES "^([^:,]+)" AND package STREQUAL "")
        set(package "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  if(package STREQUAL "")
    message(FATAL_ERROR "deb_prebuild: no Debian package holds ${path}")
  endif()
  string(APPEND recommends ", ${package}")
endforeach()

if(CPACK_DEBIAN_PACKAGE_DEPENDS)
  string(APPEND depends ", ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${recommends}")
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
message(STATUS "Recommends: ${CPACK_DEBIAN_PACKAGE_RECOMMENDS}")
