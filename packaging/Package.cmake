# The Debian package, built by scripts/package: quorvel_<version>_<arch>.deb in <build>/package.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_QUORVEL_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripProgram.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turn OSC cues from a show-control program into actions")
# The summary is the synopsis line; this is the long description below it, its lines kept under Debian's 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorvel receives Open Sound Control cues sent over UDP to this computer and
runs what each address is mapped to: presentations in LibreOffice Impress,
music playback with volume fades, approved local scripts, keyboard shortcuts
and menu commands in other applications, opening files, web addresses and
applications, and sequences of these with waits. It lives in the tray, with a
main window showing the mappings and every cue as it arrives.")
# The libraries it links come from dpkg-shlibdeps; the rest are what it starts or talks to at run time: Qt's X11 and
# Wayland platform plugins, the symbolic icons of its pages, the accessibility bus for other applications' menus, the
# session bus for music players and xdg-open for files and web addresses. Qt's platform interface is used as the Qt it
# was built with has it: dpkg-shlibdeps already asks for that Qt's exact version (qt6-base-abi), as Qt's symbols
# files say for every program that links it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", adwaita-icon-theme, at-spi2-core")
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", default-dbus-session-bus | dbus-session-bus, xdg-utils")
# Presentation cues drive Impress through a python3-uno helper; without them those cues are refused with a sentence.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-impress, python3-uno")
# oscsend, to send a first cue by hand.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "liblo-tools")

include(CPack)
