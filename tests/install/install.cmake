# The runtime as an installed package, its public headers on their own, and
# the reference made from them.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
if(SB_WINDOWS)
  # Installs this build into a fresh prefix, builds examples/ against it alone
  # and drives the program under Wine.
  sb_test(install_example
    COMMAND python3 ${_dir}/example_e2e.py ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/examples
    LABELS install TIMEOUT 600 PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED gui_decorations)
  # The same for examples/getting_started, the reference's program: its
  # screen, sprite and text against the text as GDI renders it, then Escape
  # and the close box.
  sb_test(install_getting_started
    COMMAND python3 ${_dir}/getting_started_e2e.py ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/examples/getting_started
            $<TARGET_FILE:label_text>
    LABELS install TIMEOUT 600 PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED gui_decorations)
  # The same for examples/own_program, the page's program of one's own: the
  # screen it saves against the picture and shapes it drew, S once per press,
  # and the reasons it prints for loads that fail.
  sb_test(install_own_program
    COMMAND python3 ${_dir}/own_program_e2e.py ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/examples/own_program
    LABELS install TIMEOUT 600 PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED gui_decorations)

  # Each public header compiles alone, against a copy of the public headers
  # only (as installed), so one that needs a private header fails the build.
  set(_staged ${CMAKE_BINARY_DIR}/public-headers)
  sb_public_headers(_headers)
  set(_copies)
  set(_units)
  foreach(_header ${_headers})
    add_custom_command(OUTPUT ${_staged}/${_header}
      COMMAND ${CMAKE_COMMAND} -E copy ${SB_RUNTIME_DIR}/${_header} ${_staged}/${_header}
      DEPENDS ${SB_RUNTIME_DIR}/${_header} VERBATIM)
    list(APPEND _copies ${_staged}/${_header})
    string(MAKE_C_IDENTIFIER ${_header} _unit)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/header-units/${_unit}.cpp CONTENT "#include \"${_header}\"\n")
    list(APPEND _units ${CMAKE_BINARY_DIR}/header-units/${_unit}.cpp)
  endforeach()
  add_custom_target(public_headers DEPENDS ${_copies})
  add_library(public_headers_alone OBJECT ${_units})
  target_include_directories(public_headers_alone PRIVATE ${_staged})
  add_dependencies(public_headers_alone public_headers)
  sb_warnings(public_headers_alone)
  sb_runtime_flags(public_headers_alone)

  # What the compiler does not see: quoted includes of headers outside the
  # public set, and conditional compilation outside the platform layer.
  sb_test(install_public_headers COMMAND python3 ${_dir}/public_headers.py ${_staged} ${_headers}
    LABELS install TIMEOUT 60)
else()
  # The reference built from the public headers' comments: any Doxygen
  # warning (an undocumented public item among them) fails it.
  sb_test(docs_reference COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/docs LABELS docs TIMEOUT 300)
  # The getting-started page's code quotes against the examples they quote.
  sb_test(docs_snippets COMMAND python3 ${_dir}/docs_snippets.py ${CMAKE_SOURCE_DIR}/docs/getting_started.md
    ${CMAKE_SOURCE_DIR}/examples LABELS docs TIMEOUT 60)
endif()
