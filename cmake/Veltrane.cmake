include(${CMAKE_CURRENT_LIST_DIR}/VeltraneBuildOptions.cmake)
find_package(Python3 3.8 REQUIRED COMPONENTS Interpreter)

# Fresh builds (the run and test commands) compile each library in batches of sources;
# a developer's incremental build recompiles one source at a time without it.
option(VELTRANE_UNITY "Compile each library's sources in batches (faster fresh builds)" OFF)

# veltrane_library(<Folder> [PUBLIC <dependency>...] [PRIVATE <dependency>...])
# Builds every source directly in Veltrane/<Folder> (not its subfolders: each folder is its
# own library) into the static library Veltrane<Folder without slashes>, and appends
# <Folder> to the layer order (global property VELTRANE_LAYERS): the order of the calls is
# the order of the layers. A dependency is a layer declared by an earlier call (Platform,
# Support/Json) or a target that already exists (Qt6::Network); anything else, a later
# layer above all, stops the configure step. PUBLIC is for what the folder's headers
# include, PRIVATE for what only its sources use. The layer check (Tests/Build) reads the
# same order and fails on an include that goes up it, which linking alone cannot catch.
function(veltrane_library folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "veltrane_library(${folder}): unexpected ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_property(layers GLOBAL PROPERTY VELTRANE_LAYERS)
  if(folder IN_LIST layers)
    message(FATAL_ERROR "veltrane_library(${folder}): the layer is declared twice")
  endif()
  foreach(scope PUBLIC PRIVATE)
    set(deps_${scope})
    foreach(dependency IN LISTS ARG_${scope})
      if(dependency IN_LIST layers)
        string(REPLACE "/" "" dependency "Veltrane${dependency}")
      elseif(NOT TARGET ${dependency})
        message(FATAL_ERROR "veltrane_library(${folder}): ${dependency} is neither a layer declared before "
          "${folder} nor a target; a library links only to the layers before it.")
      endif()
      list(APPEND deps_${scope} ${dependency})
    endforeach()
  endforeach()

  string(REPLACE "/" "" target "Veltrane${folder}")
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  if(sources MATCHES "\\.cpp(;|$)")
    add_library(${target} STATIC ${sources})
    # VELTRANE_UNITY: the sources compiled in batches, each batch as one file (a fresh build
    # reads the shared headers once a batch instead of once a source).
    if(VELTRANE_UNITY)
      veltrane_unity_batches(${target})
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/Veltrane ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${deps_PUBLIC} PRIVATE ${deps_PRIVATE} VeltraneBuildOptions)
  else()
    # A folder without sources yet (or headers only) still gives a target to link to.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/Veltrane ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${deps_PUBLIC} ${deps_PRIVATE})
  endif()
  set_property(GLOBAL APPEND PROPERTY VELTRANE_LAYERS ${folder})
endfunction()

# veltrane_test(<name> LIBS <libs>... [FIXTURES] [TIMEOUT <s>] [SOURCES <extra files>...]
#               [WRAPPER <command>...] [ASAN_OPTIONS <options>] [TEST_NAME <name>]
#               [DEFINITIONS <definitions>...] [DEPENDS <targets>...] [OWN_PROGRAM])
# One Qt Test test from <name>.cpp in the current folder, run by CTest with the offscreen
# platform. The tests of a folder are compiled into one program, tests_<folder> (in batches
# with VELTRANE_UNITY, so each batch reads and instantiates the shared headers once), and
# CTest runs each test by name: `tests_<folder> <name> [Qt Test options]`. The source names
# its test class with VELTRANE_TEST_MAIN and its siblings (Tests/Support/TestProgram).
# A listed test whose source is missing stops the configure step.
# LIBS, SOURCES, FIXTURES (the shared test fixtures: temporary home, local HTTPS server, fake
# tools), DEFINITIONS and DEPENDS (targets built first) apply to the folder's program.
# OWN_PROGRAM builds the test as a program of its own, named <name> (a test whose
# executable must lie in a place of its own). WRAPPER runs the test through a command (a
# preloading test bed such as umockdev-wrapper); ASAN_OPTIONS replaces the sanitizer
# options (default detect_leaks=0); TEST_NAME names the CTest test (default: <name>).
function(veltrane_test name)
  cmake_parse_arguments(ARG "FIXTURES;OWN_PROGRAM" "TIMEOUT;ASAN_OPTIONS;TEST_NAME"
    "SOURCES;LIBS;WRAPPER;DEFINITIONS;DEPENDS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "veltrane_test(${name}): unexpected ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_TEST_NAME)
    set(ARG_TEST_NAME ${name})
  endif()
  file(RELATIVE_PATH listed ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    message(FATAL_ERROR "veltrane_test(${name}) in ${listed}/CMakeLists.txt: ${listed}/${name}.cpp does not exist")
  endif()
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp text)
  if(text MATCHES "QTEST_(GUILESS_|APPLESS_)?MAIN\\(" OR NOT text MATCHES "VELTRANE_(GUILESS_|APPLESS_)?TEST_MAIN\\(")
    message(FATAL_ERROR "${listed}/${name}.cpp: name the test class with VELTRANE_TEST_MAIN (or VELTRANE_GUILESS_TEST_MAIN, "
      "VELTRANE_APPLESS_TEST_MAIN) from \"Support/TestProgram/TestMain.h\" instead of Qt Test's QTEST_*MAIN: "
      "the tests of a folder share one program")
  endif()

  if(ARG_OWN_PROGRAM)
    set(program ${name})
  else()
    string(TOLOWER "${listed}" folder)
    string(REGEX REPLACE "^tests/" "" folder "${folder}")
    string(REPLACE "/" "_" folder "${folder}")
    set(program tests_${folder})
  endif()
  if(NOT TARGET ${program})
    add_executable(${program} ${PROJECT_SOURCE_DIR}/Tests/Support/TestProgram/TestProgramMain.cpp)
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
    target_link_libraries(${program} PRIVATE Qt6::Test VeltraneTestDoubles VeltraneBuildOptions)
    if(VELTRANE_UNITY)
      # The batches are made once the folder has named all its tests.
      # (A deferred call reads its arguments when it runs: the name is written into it now.)
      cmake_language(EVAL CODE "cmake_language(DEFER CALL veltrane_unity_batches ${program})")
    endif()
  endif()
  target_sources(${program} PRIVATE ${name}.cpp ${ARG_SOURCES})
  target_link_libraries(${program} PRIVATE ${ARG_LIBS})
  if(ARG_FIXTURES)
    target_link_libraries(${program} PRIVATE VeltraneTestSupport)
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${program} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${program} ${ARG_DEPENDS})
  endif()

  add_test(NAME ${ARG_TEST_NAME} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${program}> ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_ASAN_OPTIONS)
    set(ARG_ASAN_OPTIONS detect_leaks=0)
  endif()
  set_tests_properties(${ARG_TEST_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELTRANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};VELTRANE_BINARY_DIR=${PROJECT_BINARY_DIR};ASAN_OPTIONS=${ARG_ASAN_OPTIONS}")
  set_property(GLOBAL APPEND PROPERTY VELTRANE_TEST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
endfunction()

# veltrane_unity_batches(<target>)
# Compiles the target's sources in batches of up to 16 for the unity build, no two sources
# with the same file-scope name in one batch (cmake/unity-groups.py). Larger batches read
# the shared headers fewer times: 16 sources compile in about two thirds of the time of two
# batches of 8.
function(veltrane_unity_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every source is an included file, so g++ takes a coroutine frame holding
    # a file-local type for a header's type that could not be shared between files.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(files)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$")
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
      list(APPEND files ${path})
    endif()
  endforeach()
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/unity-groups.py 16 ${files}
    OUTPUT_VARIABLE batches RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${target}: cmake/unity-groups.py failed (${result})")
  endif()
  string(REPLACE "\n" ";" batches "${batches}")
  foreach(line IN LISTS batches)
    if(line MATCHES "^([0-9]+) (.+)$")
      set_source_files_properties(${CMAKE_MATCH_2} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/VeltranePrecompiledHeaders.cmake)
