# Project-wide compile settings: warnings as errors, optional sanitizers and fuzzing.
add_compile_options(-Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false -Wrestrict overlaps inside libstdc++'s string
  # concatenation at -O3 (a Release build).
  add_compile_options(-Wno-restrict)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Boost and GLib headers trip this under clang 14.
  add_compile_options(-Wno-deprecated-declarations)
endif()

if(LUMIVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # With the sanitizers' instrumentation g++ 12 reports false maybe-uninitialized
    # warnings inside Boost.Beast at -O1 and above.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(LUMIVEX_TSAN)
  if(LUMIVEX_SANITIZE)
    message(FATAL_ERROR "LUMIVEX_TSAN and LUMIVEX_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # As with the other sanitizers, g++ 12 reports false maybe-uninitialized
    # warnings inside Boost.Beast under the instrumentation.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(LUMIVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUMIVEX_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # Everything is instrumented for coverage; the fuzz targets add the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# lumivex_add_test(NAME src... LIBS libs...): one GoogleTest binary under CTest.
function(lumivex_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
