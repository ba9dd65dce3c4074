# The application context: the build configuration generated from
# config/lumivex.json, the permission catalogue and the command grants.
# No GTK dependency: the command tables come from the portable shell.
add_subdirectory(${PROJECT_SOURCE_DIR}/tools/gen_app_context
                 ${CMAKE_BINARY_DIR}/tools/gen_app_context)

set(LUMIVEX_BUILD_CONFIGURATION_CPP ${CMAKE_CURRENT_BINARY_DIR}/build_configuration.cpp)
add_custom_command(
  OUTPUT ${LUMIVEX_BUILD_CONFIGURATION_CPP}
  COMMAND gen_app_context ${PROJECT_SOURCE_DIR}/config/lumivex.json ${PROJECT_SOURCE_DIR}
          ${LUMIVEX_BUILD_CONFIGURATION_CPP}
  DEPENDS gen_app_context ${PROJECT_SOURCE_DIR}/config/lumivex.json
          ${PROJECT_SOURCE_DIR}/icons/window-icon.rgba
  COMMENT "Generating the build configuration from config/lumivex.json"
  VERBATIM)

add_library(lumivex_app_context STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_grants.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_manifests.cpp
  ${LUMIVEX_BUILD_CONFIGURATION_CPP})
target_include_directories(lumivex_app_context PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(lumivex_app_context PUBLIC lumivex_shell_core lumivex_shell_acl lumivex_base fmt::fmt)
