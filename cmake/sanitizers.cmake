# IMTEST_SANITIZE=address,undefined or IMTEST_SANITIZE=thread.
#
# IMTEST_FUZZ is the first of them with every library instrumented for
# libFuzzer, whose runtime only clang has. Clang 15 is the first whose
# builtins give libstdc++ 12 its std::source_location.
if(IMTEST_FUZZ)
  foreach(lang C CXX)
    if(NOT CMAKE_${lang}_COMPILER_ID STREQUAL "Clang" OR CMAKE_${lang}_COMPILER_VERSION VERSION_LESS 15)
      message(FATAL_ERROR "IMTEST_FUZZ needs clang 15 or later as the C and C++ compiler, not "
                          "${CMAKE_${lang}_COMPILER_ID} ${CMAKE_${lang}_COMPILER_VERSION}: scripts/setup installs "
                          "clang-16; configure a fresh build directory with "
                          "-DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16")
    endif()
  endforeach()
  if(IMTEST_SANITIZE AND NOT IMTEST_SANITIZE STREQUAL "address,undefined")
    message(FATAL_ERROR "IMTEST_FUZZ builds with address,undefined, not IMTEST_SANITIZE=${IMTEST_SANITIZE}")
  endif()
  set(IMTEST_SANITIZE address,undefined)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(IMTEST_SANITIZE)
  set(_flags -fsanitize=${IMTEST_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_flags})
  add_link_options(${_flags})
  message(STATUS "Sanitizers: ${IMTEST_SANITIZE}")
endif()
