# tessivox_layer(target folder SOURCES ... LINKS ...)
# A layer is a static library whose include path holds nothing but its own
# folder: the folder is linked into build/layers/<folder>/ and that directory is
# the include directory. A source that includes "x/y.h" therefore builds only
# when layer x is this one or one it links to, so an include that runs up a
# layer, or across to a sibling kernel family, fails to compile. A layer
# without sources (simd/, headers only) is an interface library.
function(tessivox_layer target folder)
    cmake_parse_arguments(PARSE_ARGV 2 LAYER "" "" "SOURCES;LINKS")
    set(stage ${PROJECT_BINARY_DIR}/layers/${folder})
    file(MAKE_DIRECTORY ${stage})
    if(NOT EXISTS ${stage}/${folder})
        get_filename_component(parent ${stage}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${stage}/${folder} SYMBOLIC)
    endif()
    if(NOT LAYER_SOURCES)
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${stage}>)
        target_link_libraries(${target} INTERFACE ${LAYER_LINKS})
        return()
    endif()
    add_library(${target} STATIC ${LAYER_SOURCES})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${stage}>)
    target_link_libraries(${target} PUBLIC ${LAYER_LINKS} PRIVATE tessivox_warnings)
endfunction()

# tessivox_sees_only(target LAYERS ...): `target` links the layers named and all
# below them, but its include path holds only the named layers' own folders, so
# an include of a layer further down fails to compile.
function(tessivox_sees_only target)
    cmake_parse_arguments(PARSE_ARGV 1 SEES "" "" "LAYERS")
    foreach(layer IN LISTS SEES_LAYERS)
        target_link_libraries(${target} PRIVATE $<LINK_ONLY:${layer}>)
        get_target_property(dirs ${layer} INTERFACE_INCLUDE_DIRECTORIES)
        target_include_directories(${target} PRIVATE ${dirs})
    endforeach()
endfunction()
