# Puts beside installed Windows programs the DLLs they import, import by import, and the Qt
# plugins windeployqt would bring for the modules they use; for builds without windeployqt (a
# cross build). Run at install time (Packaging.cmake) with:
#   GLIMMORA_PROGRAMS     the installed programs
#   GLIMMORA_DLL_FOLDER   where the DLLs are found (Qt's, beside the other libraries and the
#                         compiler's runtime); what is not found there is Windows' own
#   GLIMMORA_PLUGINS      Qt's plugin folder
#   GLIMMORA_DESTINATION  the programs' folder
#   GLIMMORA_OBJDUMP      the target's objdump, when the build machine is not Windows
cmake_policy(VERSION 3.25)

if(GLIMMORA_OBJDUMP)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${GLIMMORA_OBJDUMP}")
endif()

file(GLOB plugins "${GLIMMORA_PLUGINS}/platforms/qwindows.dll" "${GLIMMORA_PLUGINS}/imageformats/*.dll"
    "${GLIMMORA_PLUGINS}/tls/*.dll" "${GLIMMORA_PLUGINS}/networkinformation/*.dll"
    "${GLIMMORA_PLUGINS}/styles/*.dll")
foreach(plugin IN LISTS plugins)
    get_filename_component(folder "${plugin}" DIRECTORY)
    get_filename_component(category "${folder}" NAME)
    file(INSTALL "${plugin}" DESTINATION "${GLIMMORA_DESTINATION}/${category}")
endforeach()

# Windows' names are case-blind and CMake compares them in lower case, so on a case-sensitive
# build machine Qt6Core.dll stays unresolved: such names are matched here and scanned in turn.
file(GLOB available "${GLIMMORA_DLL_FOLDER}/*.dll")
set(libraries ${plugins})
set(matched)
while(TRUE)
    file(GET_RUNTIME_DEPENDENCIES
        EXECUTABLES ${GLIMMORA_PROGRAMS}
        LIBRARIES ${libraries}
        DIRECTORIES "${GLIMMORA_DLL_FOLDER}"
        PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
        POST_EXCLUDE_REGEXES ".*/[Ss][Yy][Ss][Tt][Ee][Mm]32/.*"
        RESOLVED_DEPENDENCIES_VAR resolved
        UNRESOLVED_DEPENDENCIES_VAR unresolved)
    set(added FALSE)
    set(system)
    foreach(name IN LISTS unresolved)
        set(found FALSE)
        foreach(file IN LISTS available)
            get_filename_component(base "${file}" NAME)
            string(TOLOWER "${base}" lower)
            string(TOLOWER "${name}" wanted)
            if(lower STREQUAL wanted)
                set(found TRUE)
                if(NOT file IN_LIST matched)
                    list(APPEND matched "${file}")
                    list(APPEND libraries "${file}")
                    set(added TRUE)
                endif()
            endif()
        endforeach()
        if(NOT found)
            list(APPEND system "${name}")
        endif()
    endforeach()
    if(NOT added)
        break()
    endif()
endwhile()

list(SORT system)
message(STATUS "Windows' own DLLs, not installed: ${system}")
file(INSTALL ${resolved} ${matched} DESTINATION "${GLIMMORA_DESTINATION}")
