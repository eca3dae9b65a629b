# Installing like any Linux game: the executable in bin/, its shaders and data in share/zyndra/ (the game
# finds them from its own path), a desktop entry, the icon (SVG and PNGs made from it), AppStream metainfo;
# and a Debian package of the same, built by CPack (tools/package.sh).
include(GNUInstallDirs)

set(ZYNDRA_APP_ID "org.zyndra.Zyndra" CACHE STRING "Reverse-DNS id of the desktop entry, icon and metainfo")
set(ZYNDRA_HOMEPAGE "https://zyndra.org" CACHE STRING "Homepage named in the metainfo (its screenshots are under it)")

set(linux_dir ${CMAKE_BINARY_DIR}/linux)
configure_file(${CMAKE_SOURCE_DIR}/data/linux/zyndra.desktop.in ${linux_dir}/${ZYNDRA_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/linux/zyndra.metainfo.xml.in ${linux_dir}/${ZYNDRA_APP_ID}.metainfo.xml @ONLY)

# The icon at the usual sizes, from its SVG.
set(icon_svg ${CMAKE_SOURCE_DIR}/data/linux/zyndra.svg)
set(icon_sizes 16 24 32 48 64 128 256 512)
set(icon_outputs)
foreach(size IN LISTS icon_sizes)
  set(out ${linux_dir}/icons/${size}/${ZYNDRA_APP_ID}.png)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${linux_dir}/icons/${size}
    COMMAND ${RSVG_CONVERT} --format=png -w ${size} -h ${size} -o ${out} ${icon_svg}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND icon_outputs ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(linux_icons ALL DEPENDS ${icon_outputs})

install(TARGETS zyndra zyndra-replay-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${ZYNDRA_RUN_DIR}/shaders DESTINATION ${CMAKE_INSTALL_DATADIR}/zyndra)
# The fonts are the system's (Debian's font package, which the build takes them from and the package
# depends on): linked, not copied.
install(DIRECTORY ${ZYNDRA_RUN_DIR}/data DESTINATION ${CMAKE_INSTALL_DATADIR}/zyndra PATTERN fonts EXCLUDE)
foreach(pair "${ZYNDRA_MENU_FONT}|Exo2-Light.ttf" "${ZYNDRA_HUD_FONT}|BigNoodleTooOblique.ttf")
  string(REPLACE "|" ";" pair ${pair})
  list(GET pair 0 src)
  list(GET pair 1 name)
  install(CODE "
    set(fonts \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zyndra/data/fonts\")
    file(MAKE_DIRECTORY \"\${fonts}\")
    # Absolute, to the system's own font file: the tree then works wherever it is unpacked (a package
    # unpacked into a scratch root, a prefix in the player's home).
    file(CREATE_LINK \"${src}\" \"\${fonts}/${name}\" SYMBOLIC)
    message(STATUS \"Linking: \${fonts}/${name} -> ${src}\")")
endforeach()
install(FILES ${linux_dir}/${ZYNDRA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux_dir}/${ZYNDRA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${ZYNDRA_APP_ID}.svg)

# What a Debian package carries beside the game: its copyright and its changelog, compressed as Debian's are.
find_program(GZIP gzip REQUIRED)
set(changelog ${linux_dir}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/data/linux/changelog.Debian > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/linux/changelog.Debian)
add_custom_target(debian_changelog ALL DEPENDS ${changelog})
install(FILES ${CMAKE_SOURCE_DIR}/data/linux/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zyndra)
set(manuals)
foreach(page zyndra zyndra-replay-check)
  set(manual ${linux_dir}/${page}.6.gz)
  add_custom_command(OUTPUT ${manual}
    COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/data/linux/${page}.6 > ${manual}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/linux/${page}.6)
  list(APPEND manuals ${manual})
endforeach()
add_custom_target(manual_page ALL DEPENDS ${manuals})
install(FILES ${manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zyndra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Zyndra developers <games@zyndra.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rhythm shooter: shoot a dancing boss down on the beat")
set(CPACK_PACKAGE_DESCRIPTION "Beat circles fly in from four sides towards your ship; press the key of
their side as they reach the ring, and the closer to the beat, the stronger
the shot at a boss that moves, dodges and raises structures on the beat.
Plays its own three songs and any beatmap of the osu! format.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZYNDRA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-roboto-unhinted")
set(CPACK_STRIP_FILES ON)
include(CPack)
