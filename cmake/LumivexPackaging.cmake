# What `cmake --install` puts under the prefix, and the Debian package that
# CPack makes of it (scripts/package): the lumivex executable, its desktop
# entry, its icons in the hicolor theme, its AppStream metainfo and the
# package's documents. Every name and text comes from config/lumivex.json
# (cmake/LumivexConfiguration.cmake). Nothing else of the project installs.
include(GNUInstallDirs)

set(lumivex_packaging_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
set(lumivex_packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(lumivex_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${LUMIVEX_SOURCE_PACKAGE_NAME})

# Dates in the metainfo and the changelog: SOURCE_DATE_EPOCH when it is set
# (scripts/package sets the last commit's time), else the configure time.
string(TIMESTAMP LUMIVEX_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP LUMIVEX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# lumivex_xml_text(VARIABLE TEXT): TEXT with &, < and > escaped for XML.
function(lumivex_xml_text variable text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# The AppStream summary is the package description after the product's name
# and a dash ("Lumivex — the ..."), capitalised; the whole description when it
# does not start that way.
set(lumivex_summary "${LUMIVEX_PACKAGE_DESCRIPTION}")
if(lumivex_summary MATCHES "^${LUMIVEX_PRODUCT_NAME} (—|-|–) (.+)$")
  set(lumivex_summary "${CMAKE_MATCH_2}")
  string(SUBSTRING "${lumivex_summary}" 0 1 lumivex_first)
  string(SUBSTRING "${lumivex_summary}" 1 -1 lumivex_rest)
  string(TOUPPER "${lumivex_first}" lumivex_first)
  set(lumivex_summary "${lumivex_first}${lumivex_rest}")
endif()
lumivex_xml_text(LUMIVEX_XML_PRODUCT_NAME "${LUMIVEX_PRODUCT_NAME}")
lumivex_xml_text(LUMIVEX_XML_SUMMARY "${lumivex_summary}")
lumivex_xml_text(LUMIVEX_XML_LONG_DESCRIPTION "${LUMIVEX_PACKAGE_LONG_DESCRIPTION}")
lumivex_xml_text(LUMIVEX_XML_AUTHORS "${LUMIVEX_PACKAGE_AUTHORS}")

set(lumivex_desktop_entry ${lumivex_packaging_out}/${LUMIVEX_IDENTIFIER}.desktop)
set(lumivex_metainfo ${lumivex_packaging_out}/${LUMIVEX_IDENTIFIER}.metainfo.xml)
configure_file(${lumivex_packaging_dir}/desktop-entry.desktop.in ${lumivex_desktop_entry} @ONLY)
configure_file(${lumivex_packaging_dir}/metainfo.xml.in ${lumivex_metainfo} @ONLY)
configure_file(${lumivex_packaging_dir}/copyright.in ${lumivex_packaging_out}/copyright @ONLY)
configure_file(${lumivex_packaging_dir}/changelog.Debian.in
               ${lumivex_packaging_out}/changelog.Debian @ONLY)

# Debian wants the changelog compressed with gzip -9, without a time stamp.
find_program(LUMIVEX_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${lumivex_packaging_out}/changelog.Debian.gz
  COMMAND ${LUMIVEX_GZIP} -9nf -k ${lumivex_packaging_out}/changelog.Debian
  DEPENDS ${lumivex_packaging_out}/changelog.Debian
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(lumivex_package_changelog ALL
                  DEPENDS ${lumivex_packaging_out}/changelog.Debian.gz)

install(TARGETS lumivex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${lumivex_desktop_entry} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${lumivex_metainfo} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${lumivex_packaging_out}/copyright ${lumivex_packaging_out}/changelog.Debian.gz
        DESTINATION ${lumivex_doc_dir})

# lumivex_png_size(VARIABLE FILE): the width of a square PNG, read from its
# header, so that each icon goes into the theme folder of its real size.
function(lumivex_png_size variable file)
  file(READ ${file} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width STREQUAL height)
    message(FATAL_ERROR "${file}: not a square PNG image")
  endif()
  math(EXPR width "0x${width}")
  set(${variable} ${width} PARENT_SCOPE)
endfunction()

# The PNG bundle icons, each under the identifier's name (the icon.icns is
# for macOS only).
foreach(icon IN LISTS LUMIVEX_BUNDLE_ICONS)
  if(icon MATCHES "\\.png$")
    lumivex_png_size(size ${PROJECT_SOURCE_DIR}/${icon})
    install(FILES ${PROJECT_SOURCE_DIR}/${icon}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${LUMIVEX_IDENTIFIER}.png)
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${LUMIVEX_SOURCE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${LUMIVEX_VERSION})
set(CPACK_PACKAGE_VENDOR ${LUMIVEX_PACKAGE_AUTHORS})
set(CPACK_PACKAGE_CONTACT ${LUMIVEX_PACKAGE_AUTHORS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${LUMIVEX_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION ${LUMIVEX_PACKAGE_LONG_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LUMIVEX_LINUX_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LUMIVEX_PACKAGE_AUTHORS})
# The run-time libraries come from dpkg-shlibdeps; xdg-utils is the system
# opener that the application hands links to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS xdg-utils)
include(CPack)
