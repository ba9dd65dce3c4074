# Service frame (lumivex_ingest): bind, start-up lines, request loop, origin
# gate, host check, routes, JSON replies, /ping and /volumes; and the
# lumivex-ingest developer harness.
if(TARGET lumivex_http_server)
  add_library(lumivex_ingest STATIC
    card_volumes.cpp companion.cpp dispatch.cpp host_check.cpp origin.cpp ping.cpp reply.cpp
    routes.cpp startup_line.cpp)
  target_include_directories(lumivex_ingest PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(lumivex_ingest PUBLIC
    lumivex_http_server lumivex_ingest_text lumivex_base fmt::fmt tl::expected)

  # Routes whose module is not in the build yet answer 404.
  set(_lumivex_route_stubs "")
  if(TARGET lumivex_ingest_scan)
    target_link_libraries(lumivex_ingest PUBLIC lumivex_ingest_scan)
  else()
    list(APPEND _lumivex_route_stubs LUMIVEX_STUB_SCAN_ROUTE)
  endif()
  if(TARGET lumivex_ingest_upload)
    target_link_libraries(lumivex_ingest PUBLIC lumivex_ingest_upload)
  else()
    list(APPEND _lumivex_route_stubs LUMIVEX_STUB_UPLOAD_ROUTE)
  endif()
  if(_lumivex_route_stubs)
    target_sources(lumivex_ingest PRIVATE route_stubs.cpp)
    set_source_files_properties(route_stubs.cpp PROPERTIES
      COMPILE_DEFINITIONS "${_lumivex_route_stubs}")
  endif()

  add_library(lumivex_ingest_harness STATIC harness_options.cpp)
  target_include_directories(lumivex_ingest_harness PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(lumivex_ingest_harness PUBLIC fmt::fmt tl::expected)

  add_executable(lumivex-ingest ingest_harness.cpp)
  target_link_libraries(lumivex-ingest PRIVATE lumivex_ingest lumivex_ingest_harness)
  set_target_properties(lumivex-ingest PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
