# Names the DLL in the module-definition file the linker wrote, so that other
# toolchains' librarians make an import library for the right DLL from it.
# Run with -DDEF=... -DDLL=...
file(READ ${DEF} content)
if(NOT content MATCHES "^LIBRARY")
  file(WRITE ${DEF} "LIBRARY \"${DLL}\"\n${content}")
endif()
