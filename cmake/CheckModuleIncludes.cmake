# The include-rule test: fails when a file under src/ includes a header of a module it may not
# include (see GLIMMORA_MODULE_LAYERS), or includes a project header without naming its module.
#   cmake -DGLIMMORA_SOURCE_DIR=<src folder> -P CheckModuleIncludes.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/GlimmoraModules.cmake)

if(NOT GLIMMORA_SOURCE_DIR)
    message(FATAL_ERROR "Pass -DGLIMMORA_SOURCE_DIR=<the src folder>")
endif()

file(GLOB_RECURSE files RELATIVE "${GLIMMORA_SOURCE_DIR}"
    "${GLIMMORA_SOURCE_DIR}/*.h" "${GLIMMORA_SOURCE_DIR}/*.cpp")
list(SORT files)
set(violations "")
set(checked 0)
foreach(file IN LISTS files)
    glimmora_module_of("${file}" module)
    file(STRINGS "${GLIMMORA_SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
        math(EXPR checked "${checked} + 1")
        if(NOT included MATCHES "/")
            list(APPEND violations "${file}: \"${included}\" does not name its module")
            continue()
        endif()
        glimmora_module_of("${included}" target)
        glimmora_module_may_include("${module}" "${target}" allowed)
        if(NOT allowed)
            list(APPEND violations "${file}: ${module} may not include \"${included}\"")
        endif()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "Module include rule broken:\n  ${text}")
endif()
message(STATUS "${checked} includes in ${GLIMMORA_SOURCE_DIR} keep the module rule")
