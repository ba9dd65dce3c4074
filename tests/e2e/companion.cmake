# End-to-end tests: the lumivex-ingest harness over loopback sockets.
lumivex_add_test(e2e_companion_test SOURCES companion_test.cpp LIBS lumivex_test_support lumivex_product_version)
