# /scan sources (lumivex_ingest_scan): query and root rules, the card walk,
# capture times from EXIF and the local-zone conversion.
add_library(lumivex_ingest_scan STATIC
  scan_request.cpp scan_walk.cpp capture_time.cpp exif_datetime.cpp local_zone.cpp)
target_include_directories(lumivex_ingest_scan PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(lumivex_ingest_scan PUBLIC lumivex_exif lumivex_ingest_text lumivex_base
  lumivex_product_version tl::expected fmt::fmt)
