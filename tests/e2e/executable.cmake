# The shipped executable: a 32-bit PE whose only resource is the manifest,
# which needs no DLL beyond the system's and is an optimised build without
# debug sections.
if(SB_WINDOWS)
  sb_test(executable_check
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_executable.sh $<TARGET_FILE:spriteblend> ${CMAKE_OBJDUMP}
    ${CMAKE_BINARY_DIR}/compile_commands.json ${CMAKE_SOURCE_DIR}
    TIMEOUT 60)
endif()
