# Target flavour, warnings and the helpers every CMakeLists.txt uses.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(SB_WINDOWS ON)
else()
  set(SB_WINDOWS OFF)
endif()

option(SB_BUILD_TESTS "Build the tests" ON)
option(SB_BUILD_BENCH "Build the benchmarks (host only)" OFF)
option(SB_BUILD_FUZZ "Build the fuzzers (host only, clang)" OFF)
set(SB_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzzer runs under CTest")
option(SB_SANITIZE "Build with AddressSanitizer and UBSan (host only)" OFF)

if(SB_BUILD_FUZZ)
  # Fuzz targets and the runtime they link are instrumented for coverage.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
endif()

if(SB_SANITIZE AND NOT SB_WINDOWS)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(sb_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wshadow
    -Wno-missing-field-initializers)
endfunction()

# The runtime has no exceptions and no RTTI; failures are return values.
function(sb_runtime_flags target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
endfunction()

# Includes every *.cmake fragment of a directory, in name order. Paths inside a
# fragment are relative to its directory through CMAKE_CURRENT_LIST_DIR.
macro(sb_include_fragments dir)
  set(_sb_prefix "${ARGN}")
  file(GLOB _sb_fragments CONFIGURE_DEPENDS ${dir}/${_sb_prefix}*.cmake)
  list(SORT _sb_fragments)
  foreach(_sb_fragment ${_sb_fragments})
    include(${_sb_fragment})
  endforeach()
endmacro()

# sb_library(name SOURCES ... LIBS ...): a runtime module library, installed
# as spriteblend::<name> in the Windows build. A library named sb_<x> in LIBS
# is an outside one that the installed package brings as spriteblend::<x>.
function(sb_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/runtime>
    $<INSTALL_INTERFACE:${SB_INSTALL_INCLUDE_DIR}>)
  set(libs)
  foreach(lib ${L_LIBS})
    if(lib MATCHES "^sb_(.+)$")
      list(APPEND libs $<BUILD_INTERFACE:${lib}> $<INSTALL_INTERFACE:spriteblend::${CMAKE_MATCH_1}>)
    else()
      list(APPEND libs ${lib})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${libs})
  sb_warnings(${name})
  sb_runtime_flags(${name})
  target_link_libraries(runtime INTERFACE ${name})
  if(SB_WINDOWS)
    install(TARGETS ${name} EXPORT spriteblend ARCHIVE DESTINATION ${SB_INSTALL_LIB_DIR})
  endif()
endfunction()

# sb_test(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [PROPERTIES ...]):
# a GoogleTest executable run by CTest, by default for at most 300 s.
# sb_test(name COMMAND ... [LABELS ...] [TIMEOUT s] [PROPERTIES ...]): a test
# that runs a script or another program; without TIMEOUT it has none of its own.
# Either form labels the test windows or host after the build, then LABELS.
# PROPERTIES are further test properties as name-value pairs, each value a
# single item.
function(sb_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;COMMAND;PROPERTIES" ${ARGN})
  if(T_UNPARSED_ARGUMENTS OR (DEFINED T_SOURCES AND DEFINED T_COMMAND))
    message(FATAL_ERROR "sb_test(${name}): give either SOURCES or COMMAND, and only known keywords")
  endif()
  if(SB_WINDOWS)
    set(labels windows ${T_LABELS})
  else()
    set(labels host ${T_LABELS})
  endif()
  if(DEFINED T_COMMAND AND SB_WINDOWS)
    # In the Wine environment and prefix the executables' runner gives them.
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-run --command ${T_COMMAND})
  elseif(DEFINED T_COMMAND)
    add_test(NAME ${name} COMMAND ${T_COMMAND})
  else()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE runtime_core gtest ${T_LIBS})
    sb_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT DEFINED T_TIMEOUT)
      set(T_TIMEOUT 300)
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  if(SB_WINDOWS)
    # Windows tests share one display and one wineserver: a window looked up
    # by class or a key sent to the foreground window can be another test's,
    # so even under ctest -j they run one at a time.
    # Run by hand, without a WINEPREFIX, they use this build folder's prefix.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_desktop
      ENVIRONMENT_MODIFICATION SB_BUILD_PREFIX=set:${CMAKE_BINARY_DIR}/wine-prefix)
  endif()
  if(DEFINED T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
  if(DEFINED T_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${T_PROPERTIES})
  endif()
endfunction()

# sb_bench(name SOURCES ... LIBS ...): a Google Benchmark executable (host).
# Each measure is a pair of benchmarks "<measure>/ours" and "<measure>/peer";
# the peer sets its name with state.SetLabel(...) and ours sets
# state.counters["goal_ratio"] (the least peer time / our time wanted); both
# call RunClockStamp(state) after the timed loop (bench/run_clock.h), which
# every benchmark executable links. scripts/bench runs every bench_*
# executable and pairs them up.
function(sb_bench name)
  if(SB_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES} ${CMAKE_SOURCE_DIR}/bench/run_clock.cpp)
  target_link_libraries(${name} PRIVATE runtime_core benchmark::benchmark ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  sb_warnings(${name})
endfunction()

# sb_fuzz(name SOURCES ... LIBS ... CORPUS dir): a libFuzzer target (clang,
# with ASan and UBSan). CTest runs it briefly over its corpus (label fuzz).
function(sb_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE runtime_core ${F_LIBS})
  sb_warnings(${name})
  # New inputs go to a directory of the build; the seeds stay as they are.
  set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${SB_FUZZ_SECONDS} -max_len=65536 -rss_limit_mb=1024
    ${work} ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS "host;fuzz" TIMEOUT 300)
endfunction()
