#pragma once
// Ids of the dialog templates, their controls and the icon. Plain macros: the
// resource compiler reads this file too.

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDI_VYR_ICON 103

#define IDD_MAIN 104
#define IDD_PAGE_VYR 106
#define IDD_PAGE_BILATERAL 107
#define IDD_PAGE_AUTO 108
#define IDD_ADVANCED 109

// Main dialog.
#define IDC_ADVANCED 3
#define IDC_PRESET 1005
#define IDC_LOGO 1006
#define IDC_ALGORITHM 1010
#define IDC_USE_GPU 1011
#define IDC_GPU_AVAILABLE 1012
#define IDC_GPU_UNAVAILABLE 1013
#define IDC_VIEW_LOG 1018
#define IDC_EMAIL 1020
#define IDC_WEB_PAGE 1021
#define IDC_AUTOMATIC 1029
#define IDC_CAREFUL 1030

// Parameter pages: upper group (temporal or bilateral spatial), lower group
// (spatial or photometric), automatic strength.
#define IDC_SPATIAL_EDIT 1001
#define IDC_SPATIAL_SLIDER 1002
#define IDC_SPATIAL_ARROWS 1003
#define IDC_TEMPORAL_SLIDER 1007
#define IDC_TEMPORAL_EDIT 1008
#define IDC_TEMPORAL_ARROWS 1009
#define IDC_TEMPORAL_ENABLED 1016
#define IDC_SPATIAL_ENABLED 1017
#define IDC_PHOTOMETRIC_SLIDER 1031
#define IDC_PHOTOMETRIC_EDIT 1032
#define IDC_PHOTOMETRIC_ARROWS 1033
#define IDC_STRENGTH_SLIDER 1034
#define IDC_STRENGTH_EDIT 1035
#define IDC_STRENGTH_ARROWS 1036

// Advanced dialog.
#define IDC_PERIOD_EDIT 1037
#define IDC_PERIOD_ARROWS 1038
#define IDC_NOISE_MODEL 1039
#define IDC_MOTION 1040
#define IDC_MOTION_DELAY 1041
