/*
 * Creates two temporary files with the same prefix, both existing at once, and checks their names,
 * their presence on disk and their deletion.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool exists(const char* path)
{
    if (FILE* file = std::fopen(path, "rb")) {
        std::fclose(file);
        return true;
    }
    return false;
}

TEST(TemporaryFile, CreatesUniqueFilesWithThePrefixAndDeletesThem)
{
    char first[platform::kMaxPath], second[platform::kMaxPath];
    ASSERT_TRUE(platform::createTemporaryFile("Vyr", first));
    ASSERT_TRUE(platform::createTemporaryFile("Vyr", second));
    EXPECT_STRNE(first, second);
    const std::string path = first;
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole
    // path.
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    EXPECT_EQ(name.rfind("Vyr", 0), 0u) << first;
    EXPECT_TRUE(exists(first));
    platform::deleteFile(first);
    platform::deleteFile(second);
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
    // Empty and null paths must be tolerated; returning normally is the whole check.
    platform::deleteFile("");
    platform::deleteFile(nullptr);
}

} // namespace
