# Temporal+spatial denoiser on the GPU (id, name, file; see
# src/gpu/shaders/shaders.cmake).
set(VYR_SHADER_RESOURCES
  139 VyrSpatial vyr_spatial.frag
  140 VyrMoment vyr_moment.frag
  141 VyrCoefficient vyr_coefficient.frag
  142 VyrSplit vyr_split.frag
  143 VyrLuma vyr_luma.frag
  144 VyrDifference vyr_difference.frag
  145 VyrWeight vyr_weight.frag
  147 VyrBlend vyr_blend.frag)
