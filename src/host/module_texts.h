#pragma once
// Texts that the module hands to the host and the addresses behind the
// dialog's support buttons. The addresses are build settings (CMake cache
// variables VYR_WEB_PAGE and VYR_SUPPORT_MAIL).

#ifndef VYR_WEB_PAGE
#error "VYR_WEB_PAGE is set by the build"
#endif
#ifndef VYR_SUPPORT_MAIL
#error "VYR_SUPPORT_MAIL is set by the build"
#endif

constexpr const char* kFilterName = "Vyr Denoiser 2.5";
constexpr const char* kFilterMaker = "Vyr Studio";
constexpr const char* kFilterDescription = "Denoise video with an advanced algorithms using GPU "
                                           "for ultimate performance.\n\n" VYR_WEB_PAGE;
constexpr const char* kWebPage = VYR_WEB_PAGE;
// Display name with its spaces encoded, then the address in angle brackets.
constexpr const char* kSupportMailLink = "mailto:Vyr%20Denoiser%20support%20<" VYR_SUPPORT_MAIL ">";
