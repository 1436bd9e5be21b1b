# macOS: no Mac here. Each row checks its slice as macOS's loader would and
# runs it through the Mach-O stand-in host of a Linux build (scripts/macos.sh).
foreach(row IN LISTS row_names)
  add_test(NAME macos_run@${row} COMMAND bash scripts/macos.sh ${row} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(macos_run@${row} PROPERTIES TIMEOUT ${program_limit} RESOURCE_LOCK ${CMAKE_BINARY_DIR})
  rondel_labels(macos_run@${row} host ${row})
endforeach()
