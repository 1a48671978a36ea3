# Copies the design fonts and their licences into the "fonts" folder next to the programs
# (cmake/Packaging.cmake installs that folder).
# scripts/setup.sh installs them: Debian's packages for Roboto and Rampart One, the npm
# registry (third_party/fonts) for the rest.
set(GLIMMORA_NPM_FONTS "${PROJECT_SOURCE_DIR}/third_party/fonts/node_modules/@expo-google-fonts"
    CACHE PATH "Folder of the @expo-google-fonts packages")
set(GLIMMORA_DEBIAN_FONTS "/usr/share/fonts/truetype" CACHE PATH "Debian's TrueType folder")
set(GLIMMORA_DEBIAN_DOCS "/usr/share/doc" CACHE PATH "Debian's package documentation folder")

# Debian's fonts, with the names of their licence copies: a Linux install links to these files
# instead of copying them (cmake/Packaging.cmake). Roboto's regular, medium and bold are the
# screens' font where the system has no Segoe UI.
set(glimmora_debian_font_files
    "${GLIMMORA_DEBIAN_FONTS}/roboto/unhinted/RobotoTTF/Roboto-Black.ttf"
    "${GLIMMORA_DEBIAN_FONTS}/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"
    "${GLIMMORA_DEBIAN_FONTS}/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"
    "${GLIMMORA_DEBIAN_FONTS}/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"
    "${GLIMMORA_DEBIAN_FONTS}/rampart/RampartOne-Regular.ttf"
)
set(glimmora_debian_font_licences Roboto.txt RampartOne.txt)
set(glimmora_font_files
    ${glimmora_debian_font_files}
    "${GLIMMORA_NPM_FONTS}/audiowide/400Regular/Audiowide_400Regular.ttf"
    "${GLIMMORA_NPM_FONTS}/caveat/600SemiBold/Caveat_600SemiBold.ttf"
    "${GLIMMORA_NPM_FONTS}/permanent-marker/400Regular/PermanentMarker_400Regular.ttf"
    "${GLIMMORA_NPM_FONTS}/pirata-one/400Regular/PirataOne_400Regular.ttf"
    "${GLIMMORA_NPM_FONTS}/playfair-display/500Medium/PlayfairDisplay_500Medium.ttf"
    "${GLIMMORA_NPM_FONTS}/poppins/600SemiBold/Poppins_600SemiBold.ttf"
    "${GLIMMORA_NPM_FONTS}/silkscreen/400Regular/Silkscreen_400Regular.ttf"
)
set(glimmora_font_licences
    "${GLIMMORA_DEBIAN_DOCS}/fonts-roboto-unhinted/copyright|Roboto.txt"
    "${GLIMMORA_DEBIAN_DOCS}/fonts-rampart/copyright|RampartOne.txt"
)
foreach(family audiowide caveat permanent-marker pirata-one playfair-display poppins silkscreen)
    list(APPEND glimmora_font_licences "${GLIMMORA_NPM_FONTS}/${family}/LICENSE_FONT|${family}.txt")
endforeach()

set(glimmora_fonts_out "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/fonts")
set(glimmora_font_outputs)
foreach(font ${glimmora_font_files})
    if(NOT EXISTS "${font}")
        message(FATAL_ERROR "Design font ${font} is missing: run scripts/setup.sh first.")
    endif()
    get_filename_component(name "${font}" NAME)
    add_custom_command(OUTPUT "${glimmora_fonts_out}/${name}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${font}" "${glimmora_fonts_out}/${name}"
        DEPENDS "${font}" VERBATIM)
    list(APPEND glimmora_font_outputs "${glimmora_fonts_out}/${name}")
endforeach()
foreach(entry ${glimmora_font_licences})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 source)
    list(GET parts 1 name)
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "Font licence ${source} is missing: run scripts/setup.sh first.")
    endif()
    add_custom_command(OUTPUT "${glimmora_fonts_out}/licences/${name}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${glimmora_fonts_out}/licences/${name}"
        DEPENDS "${source}" VERBATIM)
    list(APPEND glimmora_font_outputs "${glimmora_fonts_out}/licences/${name}")
endforeach()
add_custom_target(glimmora_fonts ALL DEPENDS ${glimmora_font_outputs})
