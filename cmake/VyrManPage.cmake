# Writes the manual page of vyr-denoise (OUT) from the help text of the
# program TOOL: cmake -DTOOL=... -DOUT=... -DVERSION=... -P VyrManPage.cmake
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed: ${status}")
endif()
# roff: a backslash is written \e, a line that starts with . or ' is escaped.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
file(WRITE ${OUT}
".TH VYR-DENOISE 1 \"\" \"vyr-denoise ${VERSION}\" \"User Commands\"
.SH NAME
vyr-denoise \\- denoise video files or raw frames with the Vyr Denoiser filter
.SH SYNOPSIS
.B vyr-denoise
[\\fISETTINGS\\fR] [\\fIOUTPUT OPTIONS\\fR] \\fIIN\\fR \\fIOUT\\fR
.br
.B vyr-denoise analyze
[\\fB\\-\\-summary\\fR] [\\fB\\-\\-size\\fR \\fIWxH\\fR] \\fIIN\\fR
.SH DESCRIPTION
The text below is what
.B vyr-denoise \\-\\-help
prints.
.PP
.nf
${help}.fi
.SH FILES
.TP
.I vyr-denoise-video.so
beside the program (its real path, symbolic links followed): the code that reads and writes
video files with FFmpeg's libraries; without it raw frames still work.
.SH SEE ALSO
.BR ffmpeg (1),
.BR melt (1);
the README of Vyr Denoiser for the frei0r plug-in vyr_denoiser.so.
")
