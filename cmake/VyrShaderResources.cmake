# The shader files become module resources from the id tables: the shared one,
# src/gpu/shaders/shaders.cmake, and one per algorithm that has shaders,
# src/algorithms/<name>/shaders/shaders.cmake. They are embedded into libvyr
# as a generated source on Linux, RCDATA lines of a resource-script fragment
# on Windows. A file that a table lists but that does not exist, or an id
# that two rows give, is a configure error.
#
# vyr_shader_resources(<target>) sets, in the caller's scope:
#   VYR_SHADER_FILES   the shader files (full paths)
#   VYR_SHADERS_RC     Windows: the generated fragment "shaders.rc", to be
#                      #included by the module's resource script
#   VYR_SHADERS_RC_DIR Windows: its folder, for the resource compiler's -I
#
# vyr_shader_ids(<target>) generates gpu/shader_ids.h, the ids as constants
# shaders::k<Name>, and puts its folder on the target's public include path.

set(VYR_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src)
set(VYR_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResources.cmake)

# Reads the tables into <prefix>_IDS, <prefix>_NAMES and <prefix>_FILES (full
# paths), checking that every file exists and that no id repeats; each table
# names files in its own folder.
macro(vyr_read_shader_table prefix)
  get_filename_component(_src ${VYR_SOURCE_DIR} ABSOLUTE)
  # Re-globbed on every build: a table or a shader file that comes or goes
  # re-runs the configure step.
  file(GLOB _tables CONFIGURE_DEPENDS ${_src}/algorithms/*/shaders/shaders.cmake)
  list(SORT _tables)
  list(PREPEND _tables ${_src}/gpu/shaders/shaders.cmake)
  file(GLOB _present CONFIGURE_DEPENDS ${_src}/gpu/shaders/*.vert ${_src}/gpu/shaders/*.frag
       ${_src}/algorithms/*/shaders/*.vert ${_src}/algorithms/*/shaders/*.frag)
  set(${prefix}_IDS)
  set(${prefix}_NAMES)
  set(${prefix}_FILES)
  foreach(_table IN LISTS _tables)
    get_filename_component(_dir ${_table} DIRECTORY)
    set(VYR_SHADER_RESOURCES)
    include(${_table})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_table})
    list(LENGTH VYR_SHADER_RESOURCES _n)
    math(EXPR _remainder "${_n} % 3")
    if(_n EQUAL 0 OR NOT _remainder EQUAL 0)
      message(FATAL_ERROR "${_table}: VYR_SHADER_RESOURCES holds id, name, file triples")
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
      if(_id IN_LIST ${prefix}_IDS)
        message(FATAL_ERROR "shader resource ${_id} (${_name}, ${_table}): the id is taken")
      endif()
      list(APPEND ${prefix}_IDS ${_id})
      list(APPEND ${prefix}_NAMES ${_name})
      list(APPEND ${prefix}_FILES ${_dir}/${_file})
    endforeach()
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
    set(rc "// Generated from the shaders.cmake tables: shader texts as RCDATA.\n")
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
    set(tables ${_tables})
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DOUTPUT=${out} "-DRESOURCES=${encoded}"
              -P ${VYR_EMBED_SCRIPT}
      DEPENDS ${files} ${tables} ${VYR_EMBED_SCRIPT}
      COMMENT "Embedding shader resources"
      VERBATIM)
    target_sources(${target} PRIVATE ${out})
  endif()
endfunction()

function(vyr_shader_ids target)
  vyr_read_shader_table(table)
  set(header "// Generated from the shaders.cmake tables; do not edit.\n")
  string(APPEND header "#pragma once\n\n// The resource ids of the shader texts.\nnamespace shaders {\n")
  foreach(id name IN ZIP_LISTS table_IDS table_NAMES)
    string(APPEND header "constexpr int k${name} = ${id};\n")
  endforeach()
  string(APPEND header "} // namespace shaders\n")
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(CONFIGURE OUTPUT ${folder}/gpu/shader_ids.h CONTENT "${header}" @ONLY)
  target_include_directories(${target} PUBLIC ${folder})
endfunction()
