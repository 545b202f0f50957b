# VeltraneBuildOptions: the one build configuration of everything compiled here, the
# libraries under Veltrane/, the application, the tests, their fixtures and the benchmarks.
# Each of them links it PRIVATE (veltrane_library() and veltrane_test() do it for theirs);
# veltrane_check_build_options() fails the configure step for a target that does not, so
# no target quietly builds with other warnings or without the sanitizers.

# VELTRANE_SANITIZE: OFF; ON or address (AddressSanitizer and UndefinedBehaviorSanitizer,
# the test build); thread (ThreadSanitizer, a build of its own: scripts/tsan.sh).
set(VELTRANE_SANITIZE OFF CACHE STRING "Sanitizers: OFF, ON/address (ASan and UBSan) or thread (TSan)")
set_property(CACHE VELTRANE_SANITIZE PROPERTY STRINGS OFF ON address thread)
option(VELTRANE_WERROR "Treat compiler warnings as errors (the test build sets it)" OFF)
option(VELTRANE_FUZZ "Build the libFuzzer targets of Tests/Fuzz instead of the tests (clang only)" OFF)

add_library(VeltraneBuildOptions INTERFACE)

# Whether the target compiling is one of the tests (veltrane_mark_test_code()).
set(veltrane_test_code "$<BOOL:$<TARGET_PROPERTY:VELTRANE_TEST_CODE>>")

target_compile_options(VeltraneBuildOptions INTERFACE
  -Wall -Wextra -Wpedantic
  # Deleting through a base pointer, hiding a base's overloads, a shadowed name, a copy that
  # drops const, a C-style cast, a free function without a declaration (file-local ones
  # belong in an anonymous namespace), a virtual without `override`.
  -Wnon-virtual-dtor -Woverloaded-virtual -Wshadow -Wcast-qual -Wold-style-cast
  -Wmissing-declarations -Wsuggest-override
  -Wextra-semi -Wredundant-decls -Wundef -Wmismatched-tags -Wdeprecated-copy-dtor
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wduplicated-branches -Wlogical-op>
  # A precompiled header the compiler cannot use is named (and read as text instead).
  $<$<CXX_COMPILER_ID:GNU>:-Winvalid-pch -Wno-error=invalid-pch>)
if(VELTRANE_WERROR)
  target_compile_options(VeltraneBuildOptions INTERFACE -Werror)
endif()

# Q_SIGNALS / Q_SLOTS / Q_EMIT only: the lower-case keywords are macros that collide with
# other code. Text from bytes is decoded explicitly (QString::fromUtf8 / fromLatin1).
target_compile_definitions(VeltraneBuildOptions INTERFACE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)

# mold links the many test programs several times faster than the default linker.
find_program(VELTRANE_MOLD mold)
if(VELTRANE_MOLD)
  target_link_options(VeltraneBuildOptions INTERFACE -fuse-ld=mold)
endif()

if(VELTRANE_SANITIZE STREQUAL "thread")
  target_compile_options(VeltraneBuildOptions INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(VeltraneBuildOptions INTERFACE -fsanitize=thread)
elseif(VELTRANE_SANITIZE STREQUAL "address" OR VELTRANE_SANITIZE)
  # The libraries, the application and its tools, which users run, are checked by both
  # sanitizers. The tests' own code (VELTRANE_TEST_CODE) only by AddressSanitizer: the
  # undefined-behaviour checks nearly doubled the time to compile a test, and what they
  # check there is the test, not the application. Every program links both runtimes.
  target_compile_options(VeltraneBuildOptions INTERFACE
    "$<IF:${veltrane_test_code},-fsanitize=address,-fsanitize=address$<COMMA>undefined>" -fno-omit-frame-pointer
    "$<$<NOT:${veltrane_test_code}>:-fno-sanitize-recover=undefined>")
  target_link_options(VeltraneBuildOptions INTERFACE -fsanitize=address,undefined)
endif()

# In the Release build the tests run against the optimised libraries users run; the tests'
# own code is not shipped and compiles unoptimised, in half the time.
target_compile_options(VeltraneBuildOptions INTERFACE "$<$<AND:$<CONFIG:Release>,${veltrane_test_code}>:-O0>")

if(VELTRANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELTRANE_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++); scripts/fuzz.sh sets it")
  endif()
  # Coverage for libFuzzer in every library, with both sanitizers; the targets add the
  # fuzzer's own main (Tests/Fuzz). UndefinedBehaviorSanitizer's function-type check is
  # left out: clang 14 cannot emit it for coroutines ("Cannot represent a difference
  # across sections"), and Qt's own code, built by g++, carries none of its markers.
  target_compile_options(VeltraneBuildOptions INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(VeltraneBuildOptions INTERFACE -fsanitize=address,undefined)
endif()

# veltrane_check_build_options(<directory>)
# Fails when a library or executable defined in <directory> or below does not link
# VeltraneBuildOptions. Object libraries made by Qt's resource compiler are left alone.
function(veltrane_check_build_options directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(NOT "VeltraneBuildOptions" IN_LIST libraries)
      message(FATAL_ERROR "Target ${target} (${directory}) does not link VeltraneBuildOptions; "
        "add target_link_libraries(${target} PRIVATE VeltraneBuildOptions).")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    veltrane_check_build_options(${subdirectory})
  endforeach()
endfunction()

# veltrane_mark_test_code(<directory>)
# Marks every library and executable defined in <directory> or below as the tests' own code
# (the VELTRANE_TEST_CODE property), which VeltraneBuildOptions compiles with lighter checks.
function(veltrane_mark_test_code directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
      set_target_properties(${target} PROPERTIES VELTRANE_TEST_CODE ON)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    veltrane_mark_test_code(${subdirectory})
  endforeach()
endfunction()
