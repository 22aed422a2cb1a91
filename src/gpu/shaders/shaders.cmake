# The shader resources of the module: resource id, the name of the id in
# code (shaders::k<Name> in the generated gpu/shader_ids.h), then the file in
# this folder. This table is the only list of ids. The Linux build embeds the
# files from it and the Windows build turns it into RCDATA lines of the
# module's resource script (see cmake/VyrShaderResources.cmake). Every file
# listed must exist: a missing one stops the configure step.
set(VYR_SHADER_RESOURCES
  # Shared vertex shader: 128 for the bilateral filter, 151 for the
  # temporal+spatial denoiser (the same text).
  128 BilateralVertex screen_quad.vert
  # Bilateral filter on the GPU; the passes of radius 2 and 3 follow those of
  # radius 1.
  129 BilateralHorizontal1 bilateral_horizontal1.frag
  130 BilateralHorizontal2 bilateral_horizontal2.frag
  131 BilateralHorizontal3 bilateral_horizontal3.frag
  132 BilateralTemporal bilateral_temporal.frag
  133 BilateralVertical1 bilateral_vertical1.frag
  134 BilateralVertical2 bilateral_vertical2.frag
  135 BilateralVertical3 bilateral_vertical3.frag
  136 BilateralConversion bilateral_conversion.frag
  137 BilateralOutput bilateral_output.frag
  # Temporal+spatial denoiser on the GPU.
  139 VyrSpatial vyr_spatial.frag
  140 VyrMoment vyr_moment.frag
  141 VyrCoefficient vyr_coefficient.frag
  142 VyrSplit vyr_split.frag
  143 VyrLuma vyr_luma.frag
  144 VyrDifference vyr_difference.frag
  145 VyrWeight vyr_weight.frag
  147 VyrBlend vyr_blend.frag
  151 VyrVertex screen_quad.vert)
