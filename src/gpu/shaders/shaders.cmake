# The shader resources shared by the GPU algorithms: resource id, the name of
# the id in code (shaders::k<Name> in the generated gpu/shader_ids.h), then the
# file in this folder. Each algorithm lists its own shaders the same way in
# src/algorithms/<name>/shaders/shaders.cmake; together these tables are the
# only list of ids (an id given twice stops the configure step). The Linux
# build embeds the files from them and the Windows build turns them into
# RCDATA lines of the module's resource script (see
# cmake/VyrShaderResources.cmake). Every file listed must exist: a missing one
# stops the configure step.
set(VYR_SHADER_RESOURCES
  # Shared vertex shader: 128 for the bilateral filter, 151 for the
  # temporal+spatial denoiser (the same text).
  128 BilateralVertex screen_quad.vert
  151 VyrVertex screen_quad.vert)
