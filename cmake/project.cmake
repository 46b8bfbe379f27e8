# Target flavour, warnings and the helpers every CMakeLists.txt uses.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(SB_WINDOWS ON)
else()
  set(SB_WINDOWS OFF)
endif()

option(SB_BUILD_TESTS "Build the tests" ON)
option(SB_BUILD_BENCH "Build the benchmarks (host only)" OFF)
option(SB_BUILD_FUZZ "Build the fuzzers (host only, clang)" OFF)
option(SB_SANITIZE "Build with AddressSanitizer and UBSan (host only)" OFF)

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

# sb_test(name LABEL lbl SOURCES ...): a GoogleTest executable run by CTest.
function(sb_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE runtime gtest ${T_LIBS})
  sb_warnings(${name})
  if(SB_WINDOWS)
    set(labels windows ${T_LABELS})
  else()
    set(labels host ${T_LABELS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()
