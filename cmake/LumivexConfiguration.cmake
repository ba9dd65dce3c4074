# Reads config/lumivex.json, the one place that names the product, into CMake
# variables: the version and names for the code (src/product) and the package
# fields for the install rules and CPack (cmake/LumivexPackaging.cmake).
# Included once, before project(), so that the project takes its version from
# the configuration too.
set(LUMIVEX_CONFIGURATION_FILE ${CMAKE_CURRENT_LIST_DIR}/../config/lumivex.json)
cmake_path(NORMAL_PATH LUMIVEX_CONFIGURATION_FILE)
file(READ ${LUMIVEX_CONFIGURATION_FILE} lumivex_configuration)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LUMIVEX_CONFIGURATION_FILE})

# lumivex_configuration_text(VARIABLE KEY...): the text at KEY... in the
# configuration; stops the configure step when it is missing or empty.
macro(lumivex_configuration_text variable)
  string(JSON ${variable} ERROR_VARIABLE lumivex_configuration_error
         GET "${lumivex_configuration}" ${ARGN})
  if(lumivex_configuration_error OR "${${variable}}" STREQUAL "")
    list(JOIN ARGN "." lumivex_configuration_key)
    message(FATAL_ERROR "config/lumivex.json: no text at \"${lumivex_configuration_key}\"")
  endif()
endmacro()

lumivex_configuration_text(LUMIVEX_PRODUCT_NAME productName)
lumivex_configuration_text(LUMIVEX_VERSION version)
lumivex_configuration_text(LUMIVEX_IDENTIFIER identifier)
lumivex_configuration_text(LUMIVEX_LINUX_RELEASE bundle linuxRelease)
lumivex_configuration_text(LUMIVEX_PACKAGE_AUTHORS package authors)
lumivex_configuration_text(LUMIVEX_PACKAGE_MAINTAINER_EMAIL package maintainerEmail)
lumivex_configuration_text(LUMIVEX_PACKAGE_DESCRIPTION package description)
lumivex_configuration_text(LUMIVEX_PACKAGE_LONG_DESCRIPTION package longDescription)
lumivex_configuration_text(LUMIVEX_SOURCE_PACKAGE_NAME package sourcePackageName)

# The three numbers that project() accepts; the full text (with any
# pre-release or build part) is LUMIVEX_VERSION.
if(NOT LUMIVEX_VERSION MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+)([-+].*)?$")
  message(FATAL_ERROR "config/lumivex.json: version \"${LUMIVEX_VERSION}\" is not a semantic version")
endif()
set(LUMIVEX_VERSION_NUMBERS ${CMAKE_MATCH_1})

# The bundle icons by their file names (32x32.png, 128x128.png, ...).
string(JSON lumivex_icon_count LENGTH "${lumivex_configuration}" bundle icons)
set(LUMIVEX_BUNDLE_ICONS)
math(EXPR lumivex_icon_last "${lumivex_icon_count} - 1")
foreach(index RANGE ${lumivex_icon_last})
  string(JSON lumivex_icon GET "${lumivex_configuration}" bundle icons ${index})
  list(APPEND LUMIVEX_BUNDLE_ICONS ${lumivex_icon})
endforeach()
