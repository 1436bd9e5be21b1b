# macOS: no Mac here. Each row checks its slice as macOS's loader would and
# runs it through the Mach-O stand-in host of a Linux build (scripts/macos.sh).
foreach(row IN LISTS row_names)
  add_test(NAME macos_run@${row} COMMAND bash scripts/macos.sh ${row} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(macos_run@${row} PROPERTIES TIMEOUT ${program_limit} RESOURCE_LOCK ${CMAKE_BINARY_DIR})
  rondel_labels(macos_run@${row} host ${row})
endforeach()
# A cross build of both slices leaves the temporary folder as it found it (once, in the 32-bit build).
if(NOT RONDEL_FLOATSIZE EQUAL 64)
  list(GET row_names 0 row)
  add_test(NAME macos_build_keeps_tmp@${row} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/macos_tmp_check.sh)
  set_tests_properties(macos_build_keeps_tmp@${row} PROPERTIES TIMEOUT ${program_limit})
  rondel_labels(macos_build_keeps_tmp@${row} user ${row})
endif()
