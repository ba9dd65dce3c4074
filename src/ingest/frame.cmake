# Service frame (lumivex_ingest): bind, start-up lines, request loop, origin
# gate, host check, routes, JSON replies, /ping and /volumes; and the
# lumivex-ingest developer harness.
add_library(lumivex_ingest STATIC
  card_volumes.cpp companion.cpp dispatch.cpp host_check.cpp origin.cpp ping.cpp reply.cpp
  routes.cpp startup_line.cpp)
target_include_directories(lumivex_ingest PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(lumivex_ingest PUBLIC
  lumivex_ingest_scan lumivex_ingest_upload lumivex_http_server lumivex_ingest_text
  lumivex_product_version lumivex_base fmt::fmt tl::expected)

add_library(lumivex_ingest_harness STATIC harness_options.cpp)
target_include_directories(lumivex_ingest_harness PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(lumivex_ingest_harness PUBLIC lumivex_product_version fmt::fmt tl::expected)

add_executable(lumivex-ingest ingest_harness.cpp)
target_link_libraries(lumivex-ingest PRIVATE lumivex_ingest lumivex_ingest_harness lumivex_operator_new)
set_target_properties(lumivex-ingest PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
