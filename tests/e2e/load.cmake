# End-to-end load tests: thousands of idle, slow and hostile connections to
# the lumivex-ingest harness over loopback, bounded in count and time.
lumivex_add_test(e2e_load_test SOURCES load_test.cpp LIBS lumivex_test_support)
