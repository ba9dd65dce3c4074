# Tests of the application context, the permission catalogue and the grants.
lumivex_add_test(main_context_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_context_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/command_grants_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/permission_manifests_test.cpp
  LIBS lumivex_app_context lumivex_product_version)
target_compile_definitions(main_context_test PRIVATE LUMIVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# The generator refuses a configuration it cannot compile in.
foreach(config missing wrong_icon_size grant_without_window)
  add_test(NAME gen_app_context_refuses_${config}
           COMMAND gen_app_context ${CMAKE_CURRENT_LIST_DIR}/fixtures/${config}.json
                   ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/refused_${config}.cpp)
  set_tests_properties(gen_app_context_refuses_${config} PROPERTIES
                       PASS_REGULAR_EXPRESSION "^gen_app_context: [^\n]+: ")
endforeach()
