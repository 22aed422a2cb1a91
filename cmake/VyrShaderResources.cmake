# The shader files become module resources from the one id table in
# src/gpu/shaders/shaders.cmake: embedded into libvyr as a generated source on
# Linux, RCDATA lines of a resource-script fragment on Windows.
#
# vyr_shader_resources(<target>) sets, in the caller's scope:
#   VYR_SHADER_FILES   the shader files that exist (full paths)
#   VYR_SHADERS_RC     Windows: the generated fragment "shaders.rc", to be
#                      #included by the module's resource script
#   VYR_SHADERS_RC_DIR Windows: its folder, for the resource compiler's -I

set(VYR_SHADER_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/gpu/shaders)
set(VYR_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResources.cmake)

function(vyr_shader_resources target)
  get_filename_component(dir ${VYR_SHADER_DIR} ABSOLUTE)
  include(${dir}/shaders.cmake)
  # Re-globbed on every build: a shader file that lands later re-runs the
  # configure step and joins the resources.
  file(GLOB present CONFIGURE_DEPENDS ${dir}/*.vert ${dir}/*.frag)

  set(pairs)
  set(files)
  list(LENGTH VYR_SHADER_RESOURCES n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET VYR_SHADER_RESOURCES ${i} id)
    list(GET VYR_SHADER_RESOURCES ${j} name)
    if(EXISTS ${dir}/${name})
      list(APPEND pairs ${id} ${dir}/${name})
      list(APPEND files ${dir}/${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(VYR_SHADER_FILES ${files} PARENT_SCOPE)

  if(WIN32)
    set(rc "// Generated from src/gpu/shaders/shaders.cmake: shader texts as RCDATA.\n")
    list(LENGTH pairs m)
    if(m GREATER 0)
      math(EXPR last "${m} - 1")
      foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET pairs ${i} id)
        list(GET pairs ${j} file)
        string(APPEND rc "${id} RCDATA \"${file}\"\n")
      endforeach()
    endif()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/shaders.rc)
    file(CONFIGURE OUTPUT ${out} CONTENT "${rc}" @ONLY)
    set(VYR_SHADERS_RC ${out} PARENT_SCOPE)
    set(VYR_SHADERS_RC_DIR ${CMAKE_CURRENT_BINARY_DIR} PARENT_SCOPE)
  else()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/shader_resources.cpp)
    string(REPLACE ";" "|" encoded "${pairs}")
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
