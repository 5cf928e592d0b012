# Installing the receipt desk like a desktop program (`cmake --install build`, or the Debian
# package that scripts/package.sh makes with cpack):
#   <prefix>/bin/receiptdesk                         the program
#   <prefix>/share/applications/receiptdesk.desktop  its menu entry
#   <prefix>/share/icons/hicolor/*/apps/receiptdesk  its icon (PNG sizes and the SVG)
#   <prefix>/share/receiptdesk/Data                  the delivered Data folder
#   <prefix>/share/receiptdesk/schema-postgresql*.sql the database server's schema and the
#                                                    desk role's rights, for the server set-up
# The program finds the delivered Data folder through its own ../share and gives each user a
# copy in ~/.local/share/receiptdesk/Data (src/storage/AppPaths.cpp uses the same names).
# Included from CMakeLists.txt after the pristine Data folder is set up.

# The icon: packaging/receiptdesk.svg rendered to the hicolor PNG sizes at build time.
find_package(Qt6 REQUIRED COMPONENTS Svg)
add_executable(RenderIcon ${CMAKE_SOURCE_DIR}/packaging/RenderIcon.cpp)
target_link_libraries(RenderIcon PRIVATE Qt6::Gui Qt6::Svg)
set(ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/receiptdesk.svg)
set(ICON_THEME ${CMAKE_BINARY_DIR}/icons/hicolor)
set(ICON_SIZES 16 24 32 48 64 128 256)
set(ICON_PNGS "")
foreach(size ${ICON_SIZES})
  list(APPEND ICON_PNGS ${ICON_THEME}/${size}x${size}/apps/receiptdesk.png)
endforeach()
add_custom_command(OUTPUT ${ICON_PNGS}
  COMMAND RenderIcon ${ICON_SVG} ${ICON_THEME} receiptdesk ${ICON_SIZES}
  DEPENDS RenderIcon ${ICON_SVG}
  COMMENT "Rendering the program icon")
add_custom_target(icons ALL DEPENDS ${ICON_PNGS})

# The build names the program ReceiptDesk (./run.sh starts build/ReceiptDesk); installed it
# takes the lower-case name a desktop program is started by.
install(PROGRAMS $<TARGET_FILE:ReceiptDesk> DESTINATION bin RENAME receiptdesk)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/receiptdesk.desktop DESTINATION share/applications)
install(DIRECTORY ${ICON_THEME} DESTINATION share/icons)
install(FILES ${ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)
# The pristine copy is exactly the delivered Data folder with Data.db built from schema.sql.
# Installed files and folders get the usual read-only permissions for everyone; each user's
# own copy is made private when the program lays it out.
install(DIRECTORY ${PRISTINE_DATA} DESTINATION share/receiptdesk)
install(FILES ${CMAKE_SOURCE_DIR}/data/schema-postgresql.sql
              ${CMAKE_SOURCE_DIR}/data/schema-postgresql-roles.sql
        DESTINATION share/receiptdesk)

set(RECEIPTDESK_MAINTAINER "Receipt desk maintainers <receiptdesk@localhost>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME receiptdesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "蓝杉教育培训学校")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fee-receipt desk of a training school (蓝杉教育培训学校收据打印软件)")
# Debian wants the long description in lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A clerk picks a student, enters the course items paid for, and the program"
  "numbers, stores and prints the receipt through an editable template. It keeps"
  "the students, course items and other lists, the login users, receipt and sales"
  "statistics with charts and exports, and backups of its SQLite database."
  "The interface is in Simplified Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${RECEIPTDESK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION office)
# The shared libraries come from dpkg-shlibdeps; the plugins and the font are loaded at run
# time, so no library names them: the SQLite driver, the X11 (xcb) platform plugin, and the
# Chinese font the screens and receipts are laid out for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, libqt6sql6-sqlite, qt6-qpa-plugins")
# Chinese input through fcitx5 (ibus works through Qt itself), Qt's own texts in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fcitx5-frontend-qt6, qt6-translations-l10n")
include(CPack)
