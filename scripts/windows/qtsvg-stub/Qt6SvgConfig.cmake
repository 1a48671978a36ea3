# Stands in for Qt SVG on Windows, whose Debian source package cannot be fetched: the programs
# build and run, and the SVG icons stay blank. Used only by scripts/windows/build.sh.
if(NOT TARGET Qt6::Svg)
    add_library(Qt6::Svg INTERFACE IMPORTED)
    set_target_properties(Qt6::Svg PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/include")
endif()
set(Qt6Svg_FOUND TRUE)
set(Qt6Svg_VERSION 6.4.2)
