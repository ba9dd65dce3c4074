# event_bench: event delivery from the page to 1 and 100 listeners against
# the engine's bare native-to-page call, on a private Xvfb display (the
# program starts itself again as the application on that display).
# Run: build/bench/event_bench [--rounds N] [--events N]
if(TARGET lumivex_app_start AND TARGET lumivex_app_test_support)
  pkg_check_modules(LUMIVEX_EVENT_BENCH_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(event_bench ${CMAKE_CURRENT_LIST_DIR}/event_bench.cpp
                 ${PROJECT_SOURCE_DIR}/src/main/process_start.cpp)
  target_link_libraries(event_bench PRIVATE lumivex_app_start lumivex_app_test_support
                        lumivex_test_support fmt::fmt nlohmann_json::nlohmann_json
                        PkgConfig::LUMIVEX_EVENT_BENCH_GTK)
endif()
