# Tests of the scan area.
lumivex_add_test(ingest_scan_test
  SOURCES exif_datetime_test.cpp local_zone_test.cpp capture_time_test.cpp scan_walk_test.cpp
          scan_request_test.cpp scan_card_test.cpp
  LIBS lumivex_ingest_scan nlohmann_json::nlohmann_json)
target_include_directories(ingest_scan_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(ingest_scan_test PRIVATE
  SAMPLE_CARD_DIR="${PROJECT_SOURCE_DIR}/../shared/test-photos/card")
