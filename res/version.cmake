# Writes the version header at build time: the project version, and the git description when the
# source is a checkout, so a rebuild after a commit prints the new description.
execute_process(COMMAND git -C "${SOURCE_DIR}" describe --tags --always --dirty
                OUTPUT_VARIABLE VN_GIT_DESCRIPTION OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE git_result)
if(NOT git_result EQUAL 0)
  set(VN_GIT_DESCRIPTION "")
endif()
if(VN_GIT_DESCRIPTION)
  set(VN_VERSION_TEXT "${VERSION} (${VN_GIT_DESCRIPTION})")
else()
  set(VN_VERSION_TEXT "${VERSION}")
endif()
configure_file("${SOURCE_DIR}/res/version.h.in" "${OUTPUT}" @ONLY)
