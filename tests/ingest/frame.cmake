# Tests of the frame area: gate, host check, routes, replies, /ping,
# /volumes, start-up lines, harness options.
lumivex_add_test(ingest_frame_test
  SOURCES card_volumes_test.cpp dispatch_test.cpp harness_options_test.cpp host_check_test.cpp
          origin_test.cpp ping_test.cpp reply_test.cpp routes_test.cpp startup_line_test.cpp
  LIBS lumivex_ingest lumivex_ingest_harness lumivex_test_support)
