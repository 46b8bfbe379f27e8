# The scripts as a user meets them: --help and wrong arguments (host), runs
# at once that never disturb each other and a program that crashes (under
# Wine).
set(_dir ${CMAKE_CURRENT_LIST_DIR})
if(SB_WINDOWS)
  add_executable(run_probe ${_dir}/run_probe.cpp)
  sb_warnings(run_probe)
  sb_test(scripts_isolation COMMAND python3 ${_dir}/isolation_test.py $<TARGET_FILE:run_probe> LABELS scripts
    TIMEOUT 300)
  # scripts/demo builds the demo and label_text in this build folder first.
  sb_test(scripts_gallery_failure COMMAND python3 ${_dir}/gallery_failure_test.py ${CMAKE_BINARY_DIR} LABELS scripts
    TIMEOUT 300)
  # A program that crashes ends at once under scripts/run and cmake/wine-run,
  # with the crash's own exit code and the exception named; Wine's crash
  # dialog never waits for a click.
  add_executable(crash_probe ${_dir}/crash_probe.cpp)
  sb_warnings(crash_probe)
  sb_test(scripts_crash COMMAND python3 ${_dir}/crash_test.py $<TARGET_FILE:crash_probe> $<TARGET_FILE:run_probe>
    LABELS scripts TIMEOUT 240)
else()
  sb_test(scripts_help COMMAND python3 ${_dir}/help_test.py TIMEOUT 120)
endif()
