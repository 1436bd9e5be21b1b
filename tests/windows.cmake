# Windows: the plug-in's export and import tables and its perform routines,
# read with MinGW's binutils; each row in Pd 0.53.1 for Windows, built from
# Pd's own sources and run under Wine (scripts/pd_windows.sh,
# scripts/pd_command.sh): the in-host tests with the shared session, the
# help patch, the package as a user installs it; and the multichannel path,
# which no Pd 0.53 takes, in the stand-in host (win/).
add_subdirectory(win)
add_test(NAME exports@${ROW} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/exports_check.sh windows
         $<TARGET_FILE:rondel_tilde> ${CMAKE_OBJDUMP})
# The DLL is stripped: the perform routines are read in the object files.
add_test(NAME perform_makes_no_call@${ROW} COMMAND bash -c
         "for o in CMakeFiles/rondel_tilde.dir/src/*.obj CMakeFiles/rondel_avx2.dir/src/*.obj; do [ ! -f \"$o\" ] || bash ${CMAKE_CURRENT_SOURCE_DIR}/perform_calls_check.sh \"$o\" ${CMAKE_OBJDUMP} || exit 1; done"
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
foreach(check exports perform_makes_no_call)
  rondel_labels(${check}@${ROW} binary ${ROW})
endforeach()

foreach(row host IN ZIP_LISTS row_names row_hosts)
  set(here ${CMAKE_BINARY_DIR}/pd-folder-${row})
  set(in_host bash ${PROJECT_SOURCE_DIR}/tests/in_host.sh ${host})
  # Wine's prefix is made on the first run, and the Pd built, where missing: once, before the rest.
  add_test(NAME pd_runs@${row} COMMAND ${in_host} bash -c "$RONDEL_PD -version")
  set_tests_properties(pd_runs@${row} PROPERTIES FIXTURES_SETUP pd-${row} TIMEOUT ${slow_limit}
    RESOURCE_LOCK wine PASS_REGULAR_EXPRESSION "Pd-0\\.53\\.1")
  # The plug-in's folder as a user makes it for Pd 0.53: the file under a
  # name that Pd looks for (the Pd64 one as rondel~.dll), with the help.
  add_test(NAME plugin_folder@${row} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/plugin_folder.sh
           $<TARGET_FILE:rondel_tilde> ${here})
  set_tests_properties(plugin_folder@${row} PROPERTIES FIXTURES_SETUP plugin-${row})
  add_test(NAME host_tests@${row} COMMAND ${in_host} ${host_driver})
  set_tests_properties(host_tests@${row} PROPERTIES FIXTURES_REQUIRED "driver;pd-${row};plugin-${row}"
    TIMEOUT ${slow_limit} ENVIRONMENT "RONDEL_PLUGIN_DIR=${here}/rondel~;RONDEL_PLUGIN_SIMD=${RONDEL_PLUGIN_SIMD}")
  add_test(NAME user_help@${row} COMMAND ${in_host} bash ${CMAKE_CURRENT_SOURCE_DIR}/pd_user_test.sh help ${here})
  set_tests_properties(user_help@${row} PROPERTIES FIXTURES_REQUIRED "pd-${row};plugin-${row}" TIMEOUT ${program_limit})
  add_test(NAME package_opens@${row} COMMAND ${in_host} bash ${CMAKE_CURRENT_SOURCE_DIR}/package_opens.sh
           ${CMAKE_BINARY_DIR} $<TARGET_FILE_NAME:rondel_tilde>)
  set_tests_properties(package_opens@${row} PROPERTIES FIXTURES_REQUIRED "pd-${row}" TIMEOUT ${program_limit})
  rondel_labels(pd_runs@${row} host ${row})
  rondel_labels(plugin_folder@${row} host ${row})
  rondel_labels(host_tests@${row} host ${row})
  rondel_labels(user_help@${row} user ${row})
  rondel_labels(package_opens@${row} package ${row})
  # The Pd64 plug-in in the Pd of 32-bit floats for the same CPU: refused by the host alone.
  if(RONDEL_FLOATSIZE EQUAL 64)
    add_test(NAME refused_by_pd32@${row} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/in_host.sh windows-amd64
             bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/refused_check.sh $<TARGET_FILE:rondel_tilde> ${CMAKE_BINARY_DIR})
    set_tests_properties(refused_by_pd32@${row} PROPERTIES TIMEOUT ${slow_limit} RESOURCE_LOCK wine)
    rondel_labels(refused_by_pd32@${row} user ${row})
  endif()
endforeach()
