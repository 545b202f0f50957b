# Precompiled headers (VELTRANE_PCH, g++ only). Most of a compile here is spent reading the
# same Qt and standard headers again for every source; two small donor libraries compile
# them once, and every library, test, benchmark and program reuses one of them:
#   VeltranePrecompiledCore  Qt Core and the standard library (libraries, programs)
#   VeltranePrecompiledTest  the same and Qt Test's test case header (the tests' own code)
# Only headers every such target can find are in them (Qt Core, Qt Test), so a source for
# which the compiler cannot use the precompiled file (other flags or macros) still builds
# by reading the headers themselves, just more slowly. The headers that depend on which Qt
# modules a target links (qtest.h's QTEST_MAIN) stay out.

option(VELTRANE_PCH "Precompile the Qt and standard headers (g++ only)" ON)
if(VELTRANE_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VELTRANE_PCH OFF)
endif()

set(veltrane_pch_core_headers
  <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstring> <exception> <functional> <limits> <memory>
  <mutex> <optional> <stdexcept> <system_error> <type_traits> <utility> <variant> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash>
  <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QLocale> <QMap> <QMutex> <QObject> <QPointer>
  <QRegularExpression> <QSet> <QString> <QStringList> <QStringView> <QTemporaryDir> <QThread>
  <QTimer> <QUrl> <QUuid> <QVariant>)
set(veltrane_pch_test_headers ${veltrane_pch_core_headers} <QtTest/qtestcase.h> <QtTest/qsignalspy.h>)

if(VELTRANE_PCH)
  # Qt Test defines each test folder's own source and build paths for QFINDTESTDATA, and
  # its header reads them: tests of different folders could then not share one precompiled
  # header. The tests find their data through VELTRANE_SOURCE_DIR instead.
  get_target_property(definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER definitions EXCLUDE REGEX "^QT_TESTCASE_")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${definitions}")

  set(source ${PROJECT_BINARY_DIR}/generated/precompiled.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The donor of the precompiled headers.\n")
  foreach(kind Core Test)
    set(donor VeltranePrecompiled${kind})
    add_library(${donor} STATIC ${source})
    set_target_properties(${donor} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${donor} PRIVATE Qt6::Core VeltraneBuildOptions)
    if(kind STREQUAL "Test")
      # Compiled as the tests are (veltrane_mark_test_code), or they could not use it.
      set_target_properties(${donor} PROPERTIES VELTRANE_TEST_CODE ON)
      target_link_libraries(${donor} PRIVATE Qt6::Test)
      target_precompile_headers(${donor} PRIVATE ${veltrane_pch_test_headers})
    else()
      target_precompile_headers(${donor} PRIVATE ${veltrane_pch_core_headers})
    endif()
  endforeach()
  # ccache caches compiles that include a precompiled header only when told that the
  # header's macros and time stamps are not part of a result.
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endif()

# veltrane_use_precompiled_headers(<directory>)
# Gives every library and executable defined in <directory> or below the donor's
# precompiled headers: the test donor's for the tests' own code that links Qt Test, the core
# donor's for the rest.
function(veltrane_use_precompiled_headers directory)
  if(NOT VELTRANE_PCH)
    return()
  endif()
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$" OR target MATCHES "^VeltranePrecompiled")
      continue()
    endif()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(NOT "VeltraneBuildOptions" IN_LIST libraries)
      continue() # Qt's resource objects
    endif()
    # A header is precompiled with one set of flags: the tests' own code compiles with
    # other flags (veltrane_mark_test_code) than the rest, so each reuses its own donor.
    get_target_property(test_code ${target} VELTRANE_TEST_CODE)
    if(test_code AND "Qt6::Test" IN_LIST libraries)
      target_precompile_headers(${target} REUSE_FROM VeltranePrecompiledTest)
    elseif(NOT test_code)
      target_precompile_headers(${target} REUSE_FROM VeltranePrecompiledCore)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    veltrane_use_precompiled_headers(${subdirectory})
  endforeach()
endfunction()
