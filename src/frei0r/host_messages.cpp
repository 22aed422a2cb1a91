#include "frei0r/host_messages.h"

#include <cstdio>
#include <mutex>
#include <set>

bool sayOnce(const std::string& key, const std::string& line)
{
    static std::mutex lock;
    static std::set<std::string> said;
    // A host that sets new bad texts without end gets the first ones said.
    constexpr size_t kMostKeys = 64;
    std::lock_guard<std::mutex> guard(lock);
    if (said.size() >= kMostKeys || !said.insert(key).second)
        return false;
    std::fprintf(stderr, "vyr_denoiser: %s\n", line.c_str());
    return true;
}
