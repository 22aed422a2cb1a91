# The shader resources of the module: resource id, then the file in this folder.
# This table is the only list of ids. The Linux build embeds the files from it
# and the Windows build turns it into RCDATA lines of the module's resource
# script (see cmake/VyrShaderResources.cmake). A file that does not exist yet
# is left out, so its resource is simply missing until it lands.
set(VYR_SHADER_RESOURCES
  # Shared vertex shader: 128 for the bilateral filter, 151 for the
  # temporal+spatial denoiser (the same text).
  128 screen_quad.vert
  # Bilateral filter on the GPU.
  129 bilateral_horizontal1.frag
  130 bilateral_horizontal2.frag
  131 bilateral_horizontal3.frag
  132 bilateral_temporal.frag
  133 bilateral_vertical1.frag
  134 bilateral_vertical2.frag
  135 bilateral_vertical3.frag
  136 bilateral_conversion.frag
  137 bilateral_output.frag
  # Temporal+spatial denoiser on the GPU.
  139 vyr_spatial.frag
  140 vyr_moment.frag
  141 vyr_coefficient.frag
  142 vyr_split.frag
  143 vyr_luma.frag
  144 vyr_difference.frag
  145 vyr_weight.frag
  147 vyr_blend.frag
  151 screen_quad.vert)
