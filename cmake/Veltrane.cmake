# veltrane_library(<Folder> [DEPENDS <lib>...] [QT <component>...] [EXTRA <target>...])
# Builds every source directly in Veltrane/<Folder> (not its subfolders: each folder is
# its own library) into the static library Veltrane<Folder without slashes>.
# Libraries link only to those below them in subsystem order, so an include that goes
# the wrong way fails to link.
function(veltrane_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;QT;EXTRA" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  set(target Veltrane${folder})
  string(REPLACE "/" "" target "${target}")
  set(qtlibs)
  foreach(q IN LISTS ARG_QT)
    list(APPEND qtlibs Qt6::${q})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    add_library(${target} STATIC ${all})
    set(scope PUBLIC)
  else()
    # A folder without sources yet (or headers only) still gives a target to link to.
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/Veltrane ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} ${scope} ${ARG_DEPENDS} ${qtlibs} ${ARG_EXTRA})
endfunction()

# veltrane_test(<name> LIBS <libs>... [FIXTURES] [TIMEOUT <s>] [SOURCES <extra files>...])
# One Qt Test executable from <name>.cpp in the current folder, run by CTest with the
# offscreen platform. A test whose source does not exist yet is skipped at configure time.
# FIXTURES links the shared test fixtures (temporary home, local HTTPS server, fake tools).
function(veltrane_test name)
  cmake_parse_arguments(ARG "FIXTURES" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    return()
  endif()
  add_executable(${name} ${name}.cpp ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  if(ARG_FIXTURES)
    target_link_libraries(${name} PRIVATE VeltraneTestSupport)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELTRANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};VELTRANE_BINARY_DIR=${PROJECT_BINARY_DIR};ASAN_OPTIONS=detect_leaks=0")
endfunction()
