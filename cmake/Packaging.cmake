# Install rules and CPack settings: a Debian package on Linux, an NSIS installer on Windows.
# Only the operator's programs, the design fonts and the desktop integration are installed; the
# development gateway, tests and benchmarks stay in the build folder.
include(GNUInstallDirs)

set(glimmora_programs glimmora glimmora-host glimmora-export glimmora-device-sim)
install(TARGETS ${glimmora_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Windows keeps the fonts next to the programs; a Linux install keeps data out of bin/, where
# DesignFonts looks second (../share/glimmora/fonts from the program's folder).
if(WIN32)
    set(glimmora_fonts_destination ${CMAKE_INSTALL_BINDIR}/fonts)
    install(DIRECTORY "${glimmora_fonts_out}/" DESTINATION ${glimmora_fonts_destination})
else()
    set(glimmora_fonts_destination ${CMAKE_INSTALL_DATADIR}/glimmora/fonts)
    # Fonts that Debian packages (the package depends on them) are links to Debian's files, not
    # copies, and their licences stay with Debian's packages. The links are relative, so they
    # name the same files from a staging folder, the package and the installed system.
    set(glimmora_fonts_excluded)
    foreach(name IN LISTS glimmora_debian_font_licences)
        list(APPEND glimmora_fonts_excluded PATTERN "${name}" EXCLUDE)
    endforeach()
    foreach(font IN LISTS glimmora_debian_font_files)
        get_filename_component(name "${font}" NAME)
        list(APPEND glimmora_fonts_excluded PATTERN "${name}" EXCLUDE)
    endforeach()
    install(DIRECTORY "${glimmora_fonts_out}/" DESTINATION ${glimmora_fonts_destination}
        ${glimmora_fonts_excluded})
    install(CODE "
        set(fonts \"\${CMAKE_INSTALL_PREFIX}/${glimmora_fonts_destination}\")
        foreach(font ${glimmora_debian_font_files})
            get_filename_component(name \"\${font}\" NAME)
            file(RELATIVE_PATH target \"\${fonts}\" \"\${font}\")
            set(link \"\$ENV{DESTDIR}\${fonts}/\${name}\")
            message(STATUS \"Installing: \${link} -> \${target}\")
            file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${fonts}\")
            file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
            list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
        endforeach()
    ")
endif()

set(GLIMMORA_PACKAGE_CONTACT "GLIMMORA maintainers <maintainers@glimmora.invalid>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_VENDOR "GLIMMORA")
set(CPACK_PACKAGE_CONTACT "${GLIMMORA_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Photo experience for live events")
# Lines of at most 80 characters, as Debian's control files want them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "GLIMMORA is the operator's desktop application for a photo experience at a live\n"
    "event. Guests' phones join its local network server by scanning a QR code and\n"
    "upload photos with a name and a message; the photos appear on an animated live\n"
    "wall on a second screen and are exported as originals plus finished pictures in\n"
    "the event's design.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_PACKAGE_NAME "GLIMMORA")
    # The update check downloads exactly this name.
    set(CPACK_PACKAGE_FILE_NAME "GLIMMORA-Setup-${PROJECT_VERSION}")
    set(CPACK_PACKAGE_INSTALL_DIRECTORY "GLIMMORA")
    set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "GLIMMORA")
    # Start-menu shortcut and the program the finish page offers to run.
    set(CPACK_PACKAGE_EXECUTABLES "glimmora;GLIMMORA")
    set(CPACK_NSIS_EXECUTABLES_DIRECTORY "${CMAKE_INSTALL_BINDIR}")
    set(CPACK_NSIS_MUI_FINISHPAGE_RUN "glimmora.exe")
    set(CPACK_GENERATOR NSIS)
    set(CPACK_NSIS_PACKAGE_NAME "GLIMMORA")
    set(CPACK_NSIS_DISPLAY_NAME "GLIMMORA ${PROJECT_VERSION}")
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    # A 64-bit installer for 64-bit programs: it sees the real Program Files and registry, and
    # needs no 32-bit Windows layer (which Wine on a build machine may lack).
    set(CPACK_NSIS_DEFINES "Target amd64-unicode")
    set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/assets/branding/glimmora.ico")
    set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/assets/branding/glimmora.ico")
    set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\glimmora.exe")
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    set(CPACK_NSIS_MODIFY_PATH OFF)
    # Program Files and the machine-wide uninstall entry need an administrator: CPack's NSIS
    # template already says "RequestExecutionLevel admin", and a second one would clash.
    set(CPACK_NSIS_CREATE_ICONS_EXTRA
        "CreateShortCut '$DESKTOP\\\\GLIMMORA.lnk' '$INSTDIR\\\\bin\\\\glimmora.exe'")
    set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$DESKTOP\\\\GLIMMORA.lnk'")
    # Without a rule, the first listen on port 8080 raises the firewall prompt, which may go
    # unseen at a venue, and phones cannot join. The rule covers private and domain networks
    # only; a network Windows calls public stays closed until the operator says otherwise.
    # Quotes and backslashes are escaped twice: CPack reads these values back from its config.
    set(glimmora_firewall_rule "name=\\\"GLIMMORA\\\"")
    set(glimmora_firewall_program "program=\\\"$INSTDIR\\\\bin\\\\glimmora.exe\\\"")
    string(CONCAT CPACK_NSIS_EXTRA_INSTALL_COMMANDS
        "nsExec::Exec 'netsh advfirewall firewall delete rule ${glimmora_firewall_rule}'\nPop $0\n"
        "nsExec::Exec 'netsh advfirewall firewall add rule ${glimmora_firewall_rule} dir=in "
        "action=allow ${glimmora_firewall_program} enable=yes profile=private,domain'\nPop $0")
    set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
        "nsExec::Exec 'netsh advfirewall firewall delete rule ${glimmora_firewall_rule}'\nPop $0")

    # Bundles the Qt libraries and plugins next to the programs in the installed tree.
    find_program(GLIMMORA_WINDEPLOYQT windeployqt HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
    if(GLIMMORA_WINDEPLOYQT)
        install(CODE "
            execute_process(COMMAND \"${GLIMMORA_WINDEPLOYQT}\" --release --no-translations
                --compiler-runtime \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/glimmora.exe\"
                COMMAND_ERROR_IS_FATAL ANY)")
    else()
        # A cross build has no windeployqt: the DLLs and plugins are found from the programs'
        # imports instead.
        set(glimmora_objdump)
        if(CMAKE_CROSSCOMPILING)
            set(glimmora_objdump "${CMAKE_OBJDUMP}")
        endif()
        set(glimmora_installed_programs)
        foreach(program IN LISTS glimmora_programs)
            list(APPEND glimmora_installed_programs
                "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>")
        endforeach()
        install(CODE "
            set(GLIMMORA_PROGRAMS \"${glimmora_installed_programs}\")
            set(GLIMMORA_DLL_FOLDER \"${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}\")
            set(GLIMMORA_PLUGINS \"${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}\")
            set(GLIMMORA_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
            set(GLIMMORA_OBJDUMP \"${glimmora_objdump}\")
            include(\"${PROJECT_SOURCE_DIR}/cmake/InstallWindowsRuntime.cmake\")
        ")
    endif()
    # windeployqt knows only Qt's own DLLs.
    set(GLIMMORA_WINDOWS_DLLS "" CACHE STRING
        "Other DLLs the installer puts beside the programs (QCoro, QtKeychain, libqrencode, libdeflate, libheif, libde265)")
    if(GLIMMORA_WINDOWS_DLLS)
        install(FILES ${GLIMMORA_WINDOWS_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
else()
    install(FILES packaging/linux/glimmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES assets/branding/glimmora_symbol.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps RENAME glimmora.png)
    install(FILES packaging/linux/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/glimmora)

    # Manual pages and the changelog, compressed while installing as Debian's tools do (gzip -9n:
    # no name or time in the header). A native package: its one changelog is named changelog.gz.
    find_program(GLIMMORA_GZIP gzip REQUIRED)
    set(glimmora_changelog "${PROJECT_SOURCE_DIR}/packaging/linux/changelog")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${glimmora_changelog}")
    file(STRINGS "${glimmora_changelog}" glimmora_changelog_top LIMIT_COUNT 1)
    if(NOT glimmora_changelog_top MATCHES "^glimmora \\(${PROJECT_VERSION}\\) ")
        message(FATAL_ERROR "packaging/linux/changelog must begin with an entry for "
                            "${PROJECT_VERSION}, not: ${glimmora_changelog_top}")
    endif()
    set(glimmora_gzipped
        "man/glimmora.1|${CMAKE_INSTALL_MANDIR}/man1"
        "man/glimmora-host.1|${CMAKE_INSTALL_MANDIR}/man1"
        "man/glimmora-export.1|${CMAKE_INSTALL_MANDIR}/man1"
        "man/glimmora-device-sim.1|${CMAKE_INSTALL_MANDIR}/man1"
        "changelog|${CMAKE_INSTALL_DATADIR}/doc/glimmora")
    install(CODE "
        foreach(entry ${glimmora_gzipped})
            string(REPLACE \"|\" \";\" parts \"\${entry}\")
            list(GET parts 0 source)
            list(GET parts 1 folder)
            get_filename_component(name \"\${source}\" NAME)
            set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${folder}\")
            message(STATUS \"Installing: \${folder}/\${name}.gz\")
            file(MAKE_DIRECTORY \"\${folder}\")
            execute_process(
                COMMAND \"${GLIMMORA_GZIP}\" -9n -c \"${PROJECT_SOURCE_DIR}/packaging/linux/\${source}\"
                OUTPUT_FILE \"\${folder}/\${name}.gz\" COMMAND_ERROR_IS_FATAL ANY)
            file(CHMOD \"\${folder}/\${name}.gz\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
            list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${folder}/\${name}.gz\")
        endforeach()
    ")

    # The update helper runs as root through pkexec; polkit finds it by its installed path.
    install(PROGRAMS packaging/linux/glimmora-install-update
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/glimmora
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                    WORLD_READ WORLD_EXECUTE)
    # polkit needs the helper's absolute path, known only when installing: cpack installs into
    # /usr, cmake --install wherever --prefix says. Written straight into the (DESTDIR) tree so
    # installs into different prefixes never share a file.
    set(glimmora_policy_in "${PROJECT_SOURCE_DIR}/packaging/linux/app.glimmora.install-update.policy.in")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${glimmora_policy_in}")
    install(CODE "
        set(GLIMMORA_UPDATE_HELPER
            \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/glimmora/glimmora-install-update\")
        set(policy \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/polkit-1/actions/app.glimmora.install-update.policy\")
        message(STATUS \"Installing: \${policy}\")
        configure_file(\"${glimmora_policy_in}\" \"\${policy}\" @ONLY)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${policy}\")
    ")

    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_NAME glimmora)
    set(CPACK_DEBIAN_PACKAGE_NAME glimmora)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # Loaded at run time, so dpkg-shlibdeps cannot see them: platform plugins, the WebP photo
    # reader and OpenSSL, which Qt's TLS plugin opens for HTTPS.
    # The design fonts Debian packages are linked to, not shipped; emoji come from Debian's colour
    # emoji font.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins, libssl3, fonts-roboto-unhinted, fonts-rampart, fonts-noto-color-emoji")
    # The update helper is started through pkexec.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
endif()

include(CPack)
