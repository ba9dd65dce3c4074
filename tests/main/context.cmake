# Tests of the application context, the permission catalogue and the grants.
lumivex_add_test(main_context_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_context_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/command_grants_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/permission_manifests_test.cpp
  LIBS lumivex_app_context lumivex_product_version)
target_compile_definitions(main_context_test PRIVATE LUMIVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
