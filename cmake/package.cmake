# The Debian package (make package): the four programs, their manual pages,
# the exporter's systemd unit and options file, and the README with the pages
# of docs/ and the MRTG and Prometheus examples (the exporter's web
# configuration and the unit's drop-in for it among them), laid out as Debian
# wants them. dpkg-shlibdeps gives the Depends, OpenSSL, yaml-cpp and
# libcrypt included.
set(OHMLET_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/ohmlet)

# Manual pages and the changelog go in compressed, as Debian's policy asks; -n
# keeps the file's name and time out, so that builds give the same bytes.
find_program(GZIP gzip REQUIRED)
set(compressed "")
foreach(source ${OHMLET_MAN_PAGES} ${PROJECT_SOURCE_DIR}/packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(output ${PROJECT_BINARY_DIR}/package/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
    COMMAND ${GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  list(APPEND compressed ${output})
endforeach()
add_custom_target(ohmlet_compressed_docs ALL DEPENDS ${compressed})
list(FILTER compressed INCLUDE REGEX "\\.1\\.gz$")
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/package/changelog.gz packaging/copyright README.md
  DESTINATION ${OHMLET_DOC_DIR})
# The pages the README leads to, where its links look for them.
file(GLOB OHMLET_DOC_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${OHMLET_DOC_PAGES} DESTINATION ${OHMLET_DOC_DIR}/docs)
# The MRTG example and its graph script are installed as with make install
# (see the top CMakeLists.txt), naming /usr/bin/ohmlet.
install(FILES docs/prometheus.yml docs/ohmlet-alerts.yml docs/prometheus-https.yml
  docs/web-config.yml docs/ohmlet-exporter-web-config.conf DESTINATION ${OHMLET_DOC_DIR}/examples)

# The unit lives where Debian 12's systemd looks for packaged units.
install(FILES packaging/ohmlet-exporter.service DESTINATION /lib/systemd/system)
install(FILES packaging/ohmlet-exporter.default DESTINATION /etc/default
  RENAME ohmlet-exporter)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ohmlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGE_CONTACT "ohmlet maintainers <maintainers@users.noreply.c-seed-722fe03c.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "status fields of solar-power controllers for graphers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "status fields of solar-power controllers for graphers and Prometheus
ohmlet fetches a solar-power controller's JSON status page over HTTP, reads
it leniently and prints two of its fields for MRTG and similar graphers.
ohmlet-fields lists a page's fields, ohmlet-sim stands in for a controller,
and ohmlet-exporter serves every numeric field of many controllers to
Prometheus, with a systemd service.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build names the target's architecture; dpkg-shlibdeps then reads
# the target's multiarch libraries (make package-arm64 sets its environment).
if(OHMLET_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${OHMLET_DEB_ARCHITECTURE})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/prerm
  ${PROJECT_SOURCE_DIR}/packaging/postrm ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_STRIP_FILES ON)
include(CPack)
