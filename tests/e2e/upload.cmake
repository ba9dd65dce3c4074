# End-to-end tests: POST /upload through the harness against the fake Dropbox,
# well-behaved and faulty.
if(TARGET lumivex-ingest AND TARGET lumivex_fake_dropbox)
  lumivex_add_test(e2e_upload_test SOURCES upload_test.cpp
    LIBS lumivex_test_support lumivex_fake_dropbox fmt::fmt nlohmann_json::nlohmann_json)
  lumivex_add_test(e2e_upload_faults_test SOURCES upload_faults_test.cpp
    LIBS lumivex_test_support lumivex_fake_dropbox fmt::fmt nlohmann_json::nlohmann_json)
endif()
