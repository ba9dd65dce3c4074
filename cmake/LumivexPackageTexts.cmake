# The texts of the installed files and of the Debian package, made from
# config/lumivex.json (cmake/LumivexConfiguration.cmake): the desktop entry,
# the AppStream metainfo, the copyright file and the changelog, written from
# the templates in packaging/linux into <build>/packaging.
set(LUMIVEX_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(lumivex_packaging_dir ${PROJECT_SOURCE_DIR}/packaging/linux)

# Dates in the metainfo and the changelog: SOURCE_DATE_EPOCH when it is set
# (scripts/package sets the last commit's time), else the configure time.
string(TIMESTAMP LUMIVEX_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP LUMIVEX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP LUMIVEX_RELEASE_YEAR "%Y" UTC)

set(LUMIVEX_MAINTAINER "${LUMIVEX_PACKAGE_AUTHORS} <${LUMIVEX_PACKAGE_MAINTAINER_EMAIL}>")

# lumivex_xml_text(VARIABLE TEXT): TEXT with &, < and > escaped for XML.
function(lumivex_xml_text variable text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# lumivex_capitalised(VARIABLE TEXT): TEXT with its first letter upper-case.
function(lumivex_capitalised variable text)
  string(SUBSTRING "${text}" 0 1 first)
  string(SUBSTRING "${text}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(${variable} "${first}${rest}" PARENT_SCOPE)
endfunction()

# The one-line summary of the AppStream metainfo and of the Debian package
# (whose synopsis must not start with the package's name): the package
# description after the product's name and a dash ("Lumivex — the ..."),
# capitalised; the whole description when it does not start that way.

set(LUMIVEX_SUMMARY "${LUMIVEX_PACKAGE_DESCRIPTION}")
if(LUMIVEX_SUMMARY MATCHES "^${LUMIVEX_PRODUCT_NAME} (—|–|-) (.+)$")
  lumivex_capitalised(LUMIVEX_SUMMARY "${CMAKE_MATCH_2}")
endif()

# lumivex_wrapped_text(VARIABLE TEXT): TEXT broken into lines of at most 79
# characters at spaces, for the extended description of the Debian package.
function(lumivex_wrapped_text variable text)
  string(REPLACE " " ";" words "${text}")
  set(lines "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length GREATER 79)
      string(APPEND lines "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(APPEND lines "${line}")
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

# Debian's synopsis starts without an article ("Operating system for ...").
string(REGEX REPLACE "^(The|A|An) " "" lumivex_synopsis "${LUMIVEX_SUMMARY}")
lumivex_capitalised(LUMIVEX_DEBIAN_SYNOPSIS "${lumivex_synopsis}")
lumivex_wrapped_text(LUMIVEX_DEBIAN_DESCRIPTION "${LUMIVEX_PACKAGE_LONG_DESCRIPTION}")

lumivex_xml_text(LUMIVEX_XML_PRODUCT_NAME "${LUMIVEX_PRODUCT_NAME}")
lumivex_xml_text(LUMIVEX_XML_SUMMARY "${LUMIVEX_SUMMARY}")
lumivex_xml_text(LUMIVEX_XML_LONG_DESCRIPTION "${LUMIVEX_PACKAGE_LONG_DESCRIPTION}")
lumivex_xml_text(LUMIVEX_XML_AUTHORS "${LUMIVEX_PACKAGE_AUTHORS}")

set(LUMIVEX_DESKTOP_ENTRY ${LUMIVEX_PACKAGING_OUT}/${LUMIVEX_IDENTIFIER}.desktop)
set(LUMIVEX_METAINFO ${LUMIVEX_PACKAGING_OUT}/${LUMIVEX_IDENTIFIER}.metainfo.xml)
configure_file(${lumivex_packaging_dir}/desktop-entry.desktop.in ${LUMIVEX_DESKTOP_ENTRY} @ONLY)
configure_file(${lumivex_packaging_dir}/metainfo.xml.in ${LUMIVEX_METAINFO} @ONLY)
configure_file(${lumivex_packaging_dir}/copyright.in ${LUMIVEX_PACKAGING_OUT}/copyright @ONLY)
configure_file(${lumivex_packaging_dir}/changelog.Debian.in
               ${LUMIVEX_PACKAGING_OUT}/changelog.Debian @ONLY)
