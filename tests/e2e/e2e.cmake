# The whole program from outside: started under Wine, looked at and driven
# through the X display.
if(SB_WINDOWS)
  # The labels' text rendered the same way, for the screenshots to be read against.
  add_executable(label_text ${CMAKE_CURRENT_LIST_DIR}/label_text.cpp)
  sb_warnings(label_text)
  target_link_options(label_text PRIVATE -municode)
  foreach(case window escape close file rotation alpha spin tab blend)
    sb_test(e2e_${case}
      COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/demo_e2e.py $<TARGET_FILE:spriteblend> ${case} $<TARGET_FILE:label_text>
      LABELS e2e TIMEOUT 180 PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED gui_decorations)
  endforeach()
  # Ten thousand frames with the controls in use: five minutes or more under
  # Wine's software Direct3D, so it has its own test preset.
  sb_test(e2e_soak
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/demo_e2e.py $<TARGET_FILE:spriteblend> soak $<TARGET_FILE:label_text> 10000
    LABELS e2e soak TIMEOUT 7200 PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED gui_decorations)
else()
  # The soak's memory judgement on made-up series; plain Python, no Wine.
  sb_test(e2e_memory_trend_test COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/memory_trend_test.py TIMEOUT 60)
endif()
