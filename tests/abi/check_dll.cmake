# The DLL's export table names exactly tests/abi/exports.txt, and the DLL
# imports only the system and the C runtime (no DLL of the compiler's
# runtime) and has nothing of a C++ runtime linked in; its version resource
# and module-definition file say the same.
# Run with -DOBJDUMP=... -DNM=... -DSTRINGS=... -DDLL=... -DDEF=... -DEXPORTS=... -DVERSION=...
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

file(STRINGS ${EXPORTS} listed REGEX "^[^#]")
# The name table: one "[ ordinal] name" line per export, up to a blank line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start LESS 0)
  message(FATAL_ERROR "${DLL} has no export table")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
# Brackets out of the way first: CMake lists treat them as quoting.
string(REGEX REPLACE "[][]" " " table "${table}")
string(REGEX MATCHALL "\n[ \t]+[0-9]+ +[A-Za-z_][A-Za-z_0-9]*" entries "${table}")
set(exported)
foreach(entry ${entries})
  string(REGEX REPLACE "^[ \t\n]+[0-9]+ +" "" name "${entry}")
  list(APPEND exported ${name})
endforeach()
list(LENGTH listed listed_count)
list(LENGTH exported exported_count)
set(problems "")
foreach(name ${listed})
  if(NOT name IN_LIST exported)
    string(APPEND problems "not exported: ${name}\n")
  endif()
endforeach()
foreach(name ${exported})
  if(NOT name IN_LIST listed)
    string(APPEND problems "exported but not listed: ${name}\n")
  endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(allowed kernel32.dll msvcrt.dll ucrtbase.dll bcrypt.dll)
foreach(import ${imports})
  string(SUBSTRING "${import}" 10 -1 dll)
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST allowed AND NOT dll MATCHES "^api-ms-win-crt-")
    string(APPEND problems "imports ${dll}\n")
  endif()
endforeach()

# The compiler's runtime is linked in statically, so the import table cannot
# show a use of the C++ runtime: the DLL's own symbols do (static guards,
# exception support, the C++ library and allocator, bit-count helpers).
execute_process(COMMAND ${NM} -C ${DLL} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR symbols STREQUAL "")
  message(FATAL_ERROR "${NM} -C ${DLL} failed")
endif()
string(REGEX MATCH "[^\n]*(__cxa_|__gxx_|_Unwind_|std::|operator new|operator delete|__popcount)[^\n]*"
       cxx_runtime "${symbols}")
if(cxx_runtime)
  string(APPEND problems "links in a C++ runtime: ${cxx_runtime}\n")
endif()

# The version resource: its strings are UTF-16.
execute_process(COMMAND ${STRINGS} -el ${DLL} OUTPUT_VARIABLE wide_strings)
if(NOT wide_strings MATCHES "FileVersion\n${VERSION}\n" OR NOT wide_strings MATCHES "OriginalFilename\nekutil-51.dll\n")
  string(APPEND problems "no version resource of ${VERSION} for ekutil-51.dll\n")
endif()
# The module-definition file names the DLL and the same exports.
file(READ ${DEF} def)
if(NOT def MATCHES "^LIBRARY \"ekutil-51.dll\"\nEXPORTS\n")
  string(APPEND problems "${DEF} does not name ekutil-51.dll\n")
endif()
string(REGEX MATCHALL "\n    [A-Za-z_0-9]+" def_names "${def}")
list(LENGTH def_names def_count)
if(NOT def_count EQUAL exported_count)
  string(APPEND problems "${DEF} lists ${def_count} names, the DLL exports ${exported_count}\n")
endif()

if(problems)
  message(FATAL_ERROR "${DLL}:\n${problems}")
endif()
message(STATUS "${DLL}: ${exported_count} exports as listed (${listed_count}); imports ${imports}")
