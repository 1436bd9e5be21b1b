# Windows: the plug-in's export and import tables and its perform routines,
# read with MinGW's binutils, and each row's run under Wine.
add_subdirectory(win)
add_test(NAME exports@${ROW} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/exports_check.sh windows
         $<TARGET_FILE:rondel_tilde> ${CMAKE_OBJDUMP})
# The DLL is stripped: the perform routines are read in the object file.
add_test(NAME perform_makes_no_call@${ROW} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/perform_calls_check.sh
         $<TARGET_OBJECTS:rondel_tilde> ${CMAKE_OBJDUMP})
foreach(check exports perform_makes_no_call)
  rondel_labels(${check}@${ROW} binary ${ROW})
endforeach()
foreach(row IN LISTS row_names)
  add_test(NAME windows_run@${row} COMMAND bash scripts/windows.sh ${row} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(windows_run@${row} PROPERTIES TIMEOUT ${program_limit} RESOURCE_LOCK ${CMAKE_BINARY_DIR})
  rondel_labels(windows_run@${row} host ${row})
endforeach()
