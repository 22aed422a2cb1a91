#pragma once
// frei0r has no way to tell the host about a problem: the plug-in says it on
// stderr, once for the whole process however many instances and frames meet it.
#include <string>

// Writes "vyr_denoiser: LINE" unless a line of the same key was written
// before; answers whether it wrote.
bool sayOnce(const std::string& key, const std::string& line);
