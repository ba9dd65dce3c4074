# End-to-end tests of the application: lumivex and lumivex-shell-harness
# under a private Xvfb display, pages from a local test server. Left out of
# ThreadSanitizer builds: GTK, GLib and WebKit are not instrumented, so the
# sanitizer cannot see their synchronisation.
if(TARGET lumivex AND NOT LUMIVEX_TSAN)
  pkg_check_modules(LUMIVEX_X11_TEST REQUIRED IMPORTED_TARGET x11 xtst)

  add_executable(lumivex-shell-harness app_harness_main.cpp
                 ${PROJECT_SOURCE_DIR}/src/main/process_start.cpp)
  target_link_libraries(lumivex-shell-harness PRIVATE lumivex_app_start)

  add_library(lumivex_app_test_support STATIC
    app_display.cpp app_page_server.cpp app_process.cpp app_x11.cpp)
  target_include_directories(lumivex_app_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(lumivex_app_test_support PUBLIC PkgConfig::LUMIVEX_X11_TEST Threads::Threads)

  target_compile_definitions(lumivex_app_test_support PUBLIC
    LUMIVEX_APP_BINARY="$<TARGET_FILE:lumivex>"
    LUMIVEX_HARNESS_BINARY="$<TARGET_FILE:lumivex-shell-harness>"
    LUMIVEX_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

  # Tests of the shipped binary use the companion's fixed port: one at a time.
  add_executable(e2e_app_test app_test.cpp)
  target_link_libraries(e2e_app_test PRIVATE lumivex_app_test_support lumivex_test_support
                        GTest::gtest GTest::gtest_main)
  add_dependencies(e2e_app_test lumivex lumivex-shell-harness)
  gtest_discover_tests(e2e_app_test DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 RESOURCE_LOCK lumivex_port_47821)

  add_executable(e2e_app_page_test app_page_test.cpp)
  target_link_libraries(e2e_app_page_test PRIVATE lumivex_app_test_support lumivex_test_support
                        lumivex_product_version nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
  add_dependencies(e2e_app_page_test lumivex-shell-harness)
  gtest_discover_tests(e2e_app_page_test DISCOVERY_TIMEOUT 60 TEST_FILTER "-*HostileFrame*"
    PROPERTIES TIMEOUT 120)
  # The hostile-frame test keeps the engine busy for about a minute with
  # 256 MiB bodies: it runs alone, so that the other window tests' page
  # timeouts still hold.
  gtest_discover_tests(e2e_app_page_test DISCOVERY_TIMEOUT 60 TEST_FILTER "*HostileFrame*"
    PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)

  # A test binary of pages in the shell harness's window.
  function(lumivex_harness_test name source timeout)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE lumivex_app_test_support lumivex_test_support
                          nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
    add_dependencies(${name} lumivex-shell-harness)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${timeout})
  endfunction()

  lumivex_harness_test(e2e_path_commands_test path_commands_test.cpp 120)
  # Window and web-view commands against the X server's truth; some start
  # their own window manager (openbox).
  lumivex_harness_test(e2e_window_commands_test window_commands_test.cpp 180)
  lumivex_harness_test(e2e_event_test event_test.cpp 120)
  # The tests that bound how long the window is held beside a page's image
  # and menu work run alone, so that other tests' engines do not starve the
  # window they measure.
  add_executable(e2e_page_objects_test page_objects_test.cpp)
  target_link_libraries(e2e_page_objects_test PRIVATE lumivex_app_test_support lumivex_test_support
                        nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
  add_dependencies(e2e_page_objects_test lumivex-shell-harness)
  set(held_window_tests "*ImageWorkNeverHoldsTheWindow*:*HugeMenusAreRefused*")
  gtest_discover_tests(e2e_page_objects_test DISCOVERY_TIMEOUT 60 TEST_FILTER "-${held_window_tests}"
    PROPERTIES TIMEOUT 180)
  gtest_discover_tests(e2e_page_objects_test DISCOVERY_TIMEOUT 60 TEST_FILTER "${held_window_tests}"
    PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)
  # The image tests write their PNG files with gdk-pixbuf.
  pkg_check_modules(LUMIVEX_PIXBUF_TEST REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
  target_link_libraries(e2e_page_objects_test PRIVATE PkgConfig::LUMIVEX_PIXBUF_TEST)
endif()
