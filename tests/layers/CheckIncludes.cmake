# cmake -DCOMPILER=... -DCASES=... -DWORK=... -P CheckIncludes.cmake
# Each line of CASES is "LAYER HEADER BUILDS FLAGS": one include of HEADER,
# compiled with the include folders in FLAGS, must build (yes) or stop at a
# header that is not found (no).
file(STRINGS ${CASES} lines)
set(failures "")
foreach(line ${lines})
  separate_arguments(fields UNIX_COMMAND "${line}")
  list(GET fields 0 layer)
  list(GET fields 1 header)
  list(GET fields 2 builds)
  list(GET fields 3 flags)
  set(source ${WORK}/include-check.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++17 -fsyntax-only @${flags} ${source}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(builds STREQUAL "yes" AND NOT result EQUAL 0)
    string(APPEND failures "${layer} cannot include ${header}:\n${output}\n")
  elseif(builds STREQUAL "no" AND result EQUAL 0)
    string(APPEND failures "${layer} includes ${header}, a layer it does not link\n")
  elseif(builds STREQUAL "no" AND NOT output MATCHES "${header}'?(: No such file or directory| file not found)")
    string(APPEND failures "${layer} including ${header} failed otherwise:\n${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
