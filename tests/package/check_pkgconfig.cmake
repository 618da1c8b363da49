# Installs the build (with DESTDIR, into a staging directory) for a system
# prefix and for another one, and checks what pkg-config makes of ekutil.pc:
# the prefix written out, so that a system prefix's -I and -L are left out,
# and the static link's own libraries.
# Run with -DBUILD=... -DSTAGE=... -DPKG_CONFIG=... -DLIBS_PRIVATE=...
cmake_minimum_required(VERSION 3.21)

function(pkg_config pc_dir out)
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  execute_process(COMMAND ${PKG_CONFIG} ${ARGN} ekutil OUTPUT_VARIABLE text RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config ${ARGN} ekutil failed")
  endif()
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(problems "")
function(expect what got wanted)
  if(NOT got STREQUAL wanted)
    set(problems "${problems}${what}: \"${got}\", not \"${wanted}\"\n" PARENT_SCOPE)
  endif()
endfunction()

# prefix; what --cflags and the -L of --libs are for it ("" where
# pkg-config drops a system directory).
foreach(case "/usr;;" "/opt/ekutil;-I/opt/ekutil/include;-L/opt/ekutil/LIBDIR ")
  list(GET case 0 prefix)
  list(GET case 1 cflags)
  list(GET case 2 search)
  file(REMOVE_RECURSE ${STAGE})
  set(ENV{DESTDIR} ${STAGE})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD} --prefix ${prefix} failed")
  endif()
  file(GLOB_RECURSE pc_files ${STAGE}/*/ekutil.pc)
  list(LENGTH pc_files count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${count} ekutil.pc installed for ${prefix}")
  endif()
  get_filename_component(pc_dir ${pc_files} DIRECTORY)
  file(RELATIVE_PATH libdir ${STAGE}${prefix} ${pc_dir}/..)
  string(REPLACE "LIBDIR" "${libdir}" search "${search}")

  file(STRINGS ${pc_files} prefix_line REGEX "^prefix=")
  expect("${prefix}: prefix line" "${prefix_line}" "prefix=${prefix}")
  file(STRINGS ${pc_files} url_line REGEX "^URL: .+")
  if(NOT url_line)
    string(APPEND problems "${prefix}: no URL\n")
  endif()
  pkg_config(${pc_dir} got --cflags)
  expect("${prefix}: --cflags" "${got}" "${cflags}")
  pkg_config(${pc_dir} got --libs)
  expect("${prefix}: --libs" "${got}" "${search}-lekutil")
  pkg_config(${pc_dir} got --libs --static)
  expect("${prefix}: --libs --static" "${got}" "${search}-lekutil ${LIBS_PRIVATE}")
  pkg_config(${pc_dir} got --variable=libdir)
  expect("${prefix}: libdir" "${got}" "${prefix}/${libdir}")
endforeach()
file(REMOVE_RECURSE ${STAGE})

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
