# Tests of the upload area.
if(TARGET lumivex_fake_dropbox)
  lumivex_add_test(ingest_upload_test
    SOURCES dropbox_uploader_test.cpp upload_request_test.cpp
    LIBS lumivex_ingest_upload lumivex_fake_dropbox fmt::fmt nlohmann_json::nlohmann_json)
endif()
