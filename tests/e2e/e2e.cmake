# The whole program from outside: started under Wine, looked at and driven
# through the X display.
if(SB_WINDOWS)
  foreach(case window escape close file rotation alpha spin tab blend)
    add_test(NAME e2e_${case}
      COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/demo_e2e.py $<TARGET_FILE:spriteblend> ${case})
    set_tests_properties(e2e_${case} PROPERTIES LABELS "e2e" TIMEOUT 180 RUN_SERIAL TRUE
      FIXTURES_REQUIRED gui_decorations)
  endforeach()
endif()
