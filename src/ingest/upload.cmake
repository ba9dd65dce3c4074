# /upload sources (lumivex_ingest_upload): the request handler and the Dropbox
# uploader on the HTTPS client.
add_library(lumivex_ingest_upload STATIC upload_request.cpp dropbox_uploader.cpp)
target_include_directories(lumivex_ingest_upload PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(lumivex_ingest_upload
  PUBLIC lumivex_https_client lumivex_product_version lumivex_ingest_text lumivex_base tl::expected
  PRIVATE fmt::fmt nlohmann_json::nlohmann_json)
