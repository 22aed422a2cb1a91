# Bilateral filter on the GPU (id, name, file; see src/gpu/shaders/shaders.cmake).
# The passes of radius 2 and 3 follow those of radius 1.
set(VYR_SHADER_RESOURCES
  129 BilateralHorizontal1 bilateral_horizontal1.frag
  130 BilateralHorizontal2 bilateral_horizontal2.frag
  131 BilateralHorizontal3 bilateral_horizontal3.frag
  132 BilateralTemporal bilateral_temporal.frag
  133 BilateralVertical1 bilateral_vertical1.frag
  134 BilateralVertical2 bilateral_vertical2.frag
  135 BilateralVertical3 bilateral_vertical3.frag
  136 BilateralConversion bilateral_conversion.frag
  137 BilateralOutput bilateral_output.frag)
