# End-to-end tests: /scan over the lumivex-ingest harness.
if(TARGET lumivex-ingest)
  lumivex_add_test(e2e_scan_test SOURCES scan_test.cpp LIBS lumivex_test_support)
endif()
