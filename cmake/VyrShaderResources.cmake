# The shader files become module resources from the one id table in
# src/gpu/shaders/shaders.cmake: embedded into libvyr as a generated source on
# Linux, RCDATA lines of a resource-script fragment on Windows. A file that
# the table lists but that does not exist is a configure error.
#
# vyr_shader_resources(<target>) sets, in the caller's scope:
#   VYR_SHADER_FILES   the shader files (full paths)
#   VYR_SHADERS_RC     Windows: the generated fragment "shaders.rc", to be
#                      #included by the module's resource script
#   VYR_SHADERS_RC_DIR Windows: its folder, for the resource compiler's -I
#
# vyr_shader_ids(<target>) generates gpu/shader_ids.h, the ids as constants
# shaders::k<Name>, and puts its folder on the target's public include path.

set(VYR_SHADER_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/gpu/shaders)
set(VYR_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResources.cmake)

# Reads the table into <prefix>_IDS, <prefix>_NAMES and <prefix>_FILES (full
# paths), checking that every file exists.
macro(vyr_read_shader_table prefix)
  get_filename_component(_dir ${VYR_SHADER_DIR} ABSOLUTE)
  include(${_dir}/shaders.cmake)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_dir}/shaders.cmake)
  # Re-globbed on every build: a shader file that goes re-runs the configure
  # step, which then stops.
  file(GLOB _present CONFIGURE_DEPENDS ${_dir}/*.vert ${_dir}/*.frag)
  set(${prefix}_IDS)
  set(${prefix}_NAMES)
  set(${prefix}_FILES)
  list(LENGTH VYR_SHADER_RESOURCES _n)
  math(EXPR _remainder "${_n} % 3")
  if(NOT _remainder EQUAL 0)
    message(FATAL_ERROR "shaders.cmake: VYR_SHADER_RESOURCES holds id, name, file triples")
  endif()
  math(EXPR _last "${_n} - 1")
  foreach(_i RANGE 0 ${_last} 3)
    math(EXPR _j "${_i} + 1")
    math(EXPR _k "${_i} + 2")
    list(GET VYR_SHADER_RESOURCES ${_i} _id)
    list(GET VYR_SHADER_RESOURCES ${_j} _name)
    list(GET VYR_SHADER_RESOURCES ${_k} _file)
    if(NOT EXISTS ${_dir}/${_file})
      message(FATAL_ERROR "shader resource ${_id} (${_name}): ${_dir}/${_file} does not exist")
    endif()
    list(APPEND ${prefix}_IDS ${_id})
    list(APPEND ${prefix}_NAMES ${_name})
    list(APPEND ${prefix}_FILES ${_dir}/${_file})
  endforeach()
endmacro()

function(vyr_shader_resources target)
  vyr_read_shader_table(table)
  set(files ${table_FILES})
  list(REMOVE_DUPLICATES files)
  set(VYR_SHADER_FILES ${files} PARENT_SCOPE)

  set(pairs)
  foreach(id file IN ZIP_LISTS table_IDS table_FILES)
    list(APPEND pairs ${id} ${file})
  endforeach()

  if(WIN32)
    set(rc "// Generated from src/gpu/shaders/shaders.cmake: shader texts as RCDATA.\n")
    foreach(id file IN ZIP_LISTS table_IDS table_FILES)
      string(APPEND rc "${id} RCDATA \"${file}\"\n")
    endforeach()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/shaders.rc)
    file(CONFIGURE OUTPUT ${out} CONTENT "${rc}" @ONLY)
    set(VYR_SHADERS_RC ${out} PARENT_SCOPE)
    set(VYR_SHADERS_RC_DIR ${CMAKE_CURRENT_BINARY_DIR} PARENT_SCOPE)
  else()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/shader_resources.cpp)
    string(REPLACE ";" "|" encoded "${pairs}")
    get_filename_component(dir ${VYR_SHADER_DIR} ABSOLUTE)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DOUTPUT=${out} "-DRESOURCES=${encoded}"
              -P ${VYR_EMBED_SCRIPT}
      DEPENDS ${files} ${dir}/shaders.cmake ${VYR_EMBED_SCRIPT}
      COMMENT "Embedding shader resources"
      VERBATIM)
    target_sources(${target} PRIVATE ${out})
  endif()
endfunction()

function(vyr_shader_ids target)
  vyr_read_shader_table(table)
  set(header "// Generated from src/gpu/shaders/shaders.cmake; do not edit.\n")
  string(APPEND header "#pragma once\n\n// The resource ids of the shader texts.\nnamespace shaders {\n")
  foreach(id name IN ZIP_LISTS table_IDS table_NAMES)
    string(APPEND header "constexpr int k${name} = ${id};\n")
  endforeach()
  string(APPEND header "} // namespace shaders\n")
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(CONFIGURE OUTPUT ${folder}/gpu/shader_ids.h CONTENT "${header}" @ONLY)
  target_include_directories(${target} PUBLIC ${folder})
endfunction()
