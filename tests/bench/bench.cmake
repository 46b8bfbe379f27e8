# The benchmark report's pairing and verdicts, on small made-up results.
if(NOT SB_WINDOWS)
  sb_test(bench_report COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/report_test.py ${CMAKE_SOURCE_DIR}/bench/report.py
    TIMEOUT 60)
endif()
