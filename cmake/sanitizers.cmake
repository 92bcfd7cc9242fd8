# IMTEST_SANITIZE=address,undefined or IMTEST_SANITIZE=thread
if(IMTEST_SANITIZE)
  set(_flags -fsanitize=${IMTEST_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_flags})
  add_link_options(${_flags})
  message(STATUS "Sanitizers: ${IMTEST_SANITIZE}")
endif()
