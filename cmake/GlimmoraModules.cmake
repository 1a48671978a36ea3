# The modules under src/ and the one rule of who may include whom: a module includes only
# modules of lower layers, never one of its own layer. "ui/*" stands for every screen folder.
# Read by glimmora_add_module below and by the include-rule test (CheckModuleIncludes.cmake).
set(GLIMMORA_MODULE_LAYERS
    "base"
    "platform net event"
    "design ai"
    "export livewall update server"
    "ui/kit"
    "ui/*"
    "ui/shell"
    "app"
)

# The module a path under src/ belongs to: its first folder, or its first two below ui/.
function(glimmora_module_of path out)
    string(REGEX MATCH "^ui/[^/]+" module "${path}")
    if(NOT module)
        string(REGEX MATCH "^[^/]+" module "${path}")
    endif()
    set(${out} "${module}" PARENT_SCOPE)
endfunction()

# The layer of a module, counted from base (0); -1 for a folder that is no module.
function(glimmora_module_layer module out)
    set(found -1)
    set(screens -1)
    set(index 0)
    foreach(layer IN LISTS GLIMMORA_MODULE_LAYERS)
        string(REPLACE " " ";" members "${layer}")
        if(module IN_LIST members)
            set(found ${index})
        endif()
        if("ui/*" IN_LIST members)
            set(screens ${index})
        endif()
        math(EXPR index "${index} + 1")
    endforeach()
    if(found EQUAL -1 AND module MATCHES "^ui/[^/*]+$")
        set(found ${screens})
    endif()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Whether code of module `from` may include a header of module `to`.
function(glimmora_module_may_include from to out)
    glimmora_module_layer("${from}" from_layer)
    glimmora_module_layer("${to}" to_layer)
    if(from STREQUAL to OR (to_layer GREATER_EQUAL 0 AND to_layer LESS from_layer))
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Makes the module of the current folder (named by its path under src/, e.g. "ui/kit") a static
# library glimmora_<name> with the alias glimmora::<name>, "/" read as "_". Includes name the
# module from src/. DEPENDS lists the modules it uses, each one it may include; LIBRARIES the
# rest. Only ui/ and app may link Qt Widgets.
#   glimmora_add_module(SOURCES a.cpp a.h DEPENDS base LIBRARIES Qt6::Core)
function(glimmora_add_module)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBRARIES" ${ARGN})
    file(RELATIVE_PATH module "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
    glimmora_module_layer("${module}" layer)
    if(layer EQUAL -1)
        message(FATAL_ERROR "src/${module} is not in GLIMMORA_MODULE_LAYERS")
    endif()
    string(REPLACE "/" "_" name "${module}")
    add_library(glimmora_${name} STATIC ${ARG_SOURCES})
    add_library(glimmora::${name} ALIAS glimmora_${name})
    target_include_directories(glimmora_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    foreach(dependency IN LISTS ARG_DEPENDS)
        glimmora_module_may_include("${module}" "${dependency}" allowed)
        if(NOT allowed)
            message(FATAL_ERROR "src/${module} may not use ${dependency}")
        endif()
        string(REPLACE "/" "_" dependency_name "${dependency}")
        target_link_libraries(glimmora_${name} PUBLIC glimmora::${dependency_name})
    endforeach()
    if("Qt6::Widgets" IN_LIST ARG_LIBRARIES AND NOT module MATCHES "^(ui/|app$)")
        message(FATAL_ERROR "src/${module} is below ui/ and may not link Qt Widgets")
    endif()
    target_link_libraries(glimmora_${name} PUBLIC ${ARG_LIBRARIES})
endfunction()
