# cmake -DNM=<nm> -DPROGRAM=<file> -P check-no-test-doubles.cmake
# Fails when the program's symbols name a test double: a class or function whose name
# starts with Scripted, Recording or Fake (the stand-ins under Tests/Support/ and the tests'
# own). A shipped program must link only the live services.
execute_process(COMMAND ${NM} --demangle ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE symbols
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${PROGRAM}: ${errors}")
endif()
string(REGEX MATCHALL "[^A-Za-z0-9_](Scripted|Recording|Fake)[A-Z][A-Za-z0-9_]*" doubles "${symbols}")
if(doubles)
  list(REMOVE_DUPLICATES doubles)
  list(JOIN doubles "\n  " named)
  message(FATAL_ERROR "${PROGRAM} links test doubles:\n  ${named}")
endif()
string(REGEX MATCHALL "\n" lines "${symbols}")
list(LENGTH lines count)
if(count LESS 100)
  message(FATAL_ERROR "${PROGRAM} has only ${count} symbols: not the program this check is for")
endif()
message(STATUS "${PROGRAM}: ${count} symbols, no test double")
