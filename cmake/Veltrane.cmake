include(${CMAKE_CURRENT_LIST_DIR}/VeltraneBuildOptions.cmake)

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
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${VELTRANE_UNITY} UNITY_BUILD_BATCH_SIZE 8)
    if(VELTRANE_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # In a batch every source is an included file, so g++ takes a coroutine frame holding
      # a file-local type for a header's type that could not be shared between files.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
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
#               [WRAPPER <command>...] [ASAN_OPTIONS <options>])
# One Qt Test executable from <name>.cpp in the current folder, run by CTest with the
# offscreen platform. A listed test whose source is missing stops the configure step.
# FIXTURES links the shared test fixtures (temporary home, local HTTPS server, fake tools).
# WRAPPER runs the test through a command (a preloading test bed such as umockdev-wrapper);
# ASAN_OPTIONS replaces the sanitizer options (default detect_leaks=0); TEST_NAME names the
# CTest test (default: the program's name).
function(veltrane_test name)
  cmake_parse_arguments(ARG "FIXTURES" "TIMEOUT;ASAN_OPTIONS;TEST_NAME" "SOURCES;LIBS;WRAPPER" ${ARGN})
  if(NOT ARG_TEST_NAME)
    set(ARG_TEST_NAME ${name})
  endif()
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    file(RELATIVE_PATH listed ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    message(FATAL_ERROR "veltrane_test(${name}) in ${listed}/CMakeLists.txt: ${listed}/${name}.cpp does not exist")
  endif()
  add_executable(${name} ${name}.cpp ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test VeltraneBuildOptions)
  if(ARG_FIXTURES)
    target_link_libraries(${name} PRIVATE VeltraneTestSupport)
  endif()
  add_test(NAME ${ARG_TEST_NAME} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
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

include(${CMAKE_CURRENT_LIST_DIR}/VeltranePrecompiledHeaders.cmake)
