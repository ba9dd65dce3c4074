# What `cmake --install` puts under the prefix (and so into the Debian
# package): the lumivex executable, its desktop entry, its icons in the
# hicolor theme, its AppStream metainfo and the package's documents. Nothing
# else of the project installs.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/LumivexPackageTexts.cmake)

set(lumivex_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${LUMIVEX_SOURCE_PACKAGE_NAME})

# Debian wants the changelog compressed with gzip -9, without a time stamp.
find_program(LUMIVEX_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${LUMIVEX_PACKAGING_OUT}/changelog.Debian.gz
  COMMAND ${LUMIVEX_GZIP} -9nf -k ${LUMIVEX_PACKAGING_OUT}/changelog.Debian
  DEPENDS ${LUMIVEX_PACKAGING_OUT}/changelog.Debian
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(lumivex_package_changelog ALL
                  DEPENDS ${LUMIVEX_PACKAGING_OUT}/changelog.Debian.gz)

install(TARGETS lumivex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LUMIVEX_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${LUMIVEX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${LUMIVEX_PACKAGING_OUT}/copyright ${LUMIVEX_PACKAGING_OUT}/changelog.Debian.gz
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
