/*
 * Checks the path helpers against tables of literal inputs and expected strings, printing the
 * input when a table row fails. The edge rows fix the rules: empty strings, leading, trailing and
 * doubled slashes, and dots in directory names. Joining tests share one case type, while splitting
 * has its own because each path yields two results.
 */
#include <gtest/gtest.h>

#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
struct BinaryCase
{
    const char* a;
    const char* b;
    const char* expected;
};

struct UnaryCase
{
    const char* path;
    const char* expected;
};
} // namespace

TEST(PathName, AppendPathName)
{
    // At most one slash is dropped at the joint, so "a//" and "//b" keep three of their four. An
    // empty side adds no slash at all.
    const BinaryCase cases[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"", "b", "b"},
        {"a", "", "a"},
        {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"", "", ""},
        {"/", "/x", "/x"},
        {"a//", "//b", "a///b"},
        {"/root/dir", "f.txt", "/root/dir/f.txt"},
    };
    for (const BinaryCase& c : cases)
        EXPECT_EQ(c.expected, AppendPathName(c.a, c.b)) << '"' << c.a << "\" + \"" << c.b << '"';
}

TEST(PathName, AppendPathNameExtension)
{
    const BinaryCase cases[] = {
        {"file", "txt", "file.txt"},
        {"file", "", "file"},
        {"a.b", "c", "a.b.c"},
        {"", "x", ".x"},
    };
    for (const BinaryCase& c : cases)
        EXPECT_EQ(c.expected, AppendPathNameExtension(c.a, c.b)) << '"' << c.a << "\" + \"" << c.b << '"';
}

TEST(PathName, DeletePathNameExtension)
{
    // Only a dot after the last slash counts, and only the last such dot: "dir.x/file" stays
    // whole, while ".hidden" is all extension and leaves "dir/".
    const UnaryCase cases[] = {
        {"dir.x/file", "dir.x/file"},
        {"dir/file.tar.gz", "dir/file.tar"},
        {"file.txt", "file"},
        {"file", "file"},
        {"dir/.hidden", "dir/"},
        {"a/b.", "a/b"},
        {"", ""},
    };
    for (const UnaryCase& c : cases)
        EXPECT_EQ(c.expected, DeletePathNameExtension(c.path)) << '"' << c.path << '"';
}

TEST(PathName, SplittingAtTheLastSlash)
{
    struct Case
    {
        const char* path;
        const char* last;
        const char* rest;
    };
    // The last slash itself belongs to neither part. So "/a" and "a" would give the same two
    // results, and joining them again does not restore the root.
    const Case cases[] = {
        {"a/b/c", "c", "a/b"}, {"abc", "abc", ""}, {"a/", "", "a"},     {"/a", "a", ""},
        {"/", "", ""},         {"", "", ""},       {"a//b", "b", "a/"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.last, GetLastPathNameComponent(c.path)) << '"' << c.path << '"';
        EXPECT_EQ(c.rest, DeleteLastPathNameComponent(c.path)) << '"' << c.path << '"';
    }
}

TEST(PathName, ConvertBackslashesToSlashes)
{
    std::string path = "C:\\dir\\sub/file\\";
    ConvertBackslashesToSlashes(path);
    EXPECT_EQ("C:/dir/sub/file/", path);
}

TEST(PathName, IsAbsolutePath)
{
    EXPECT_TRUE(IsAbsolutePath("/"));
    EXPECT_TRUE(IsAbsolutePath("/a/b"));
    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
    EXPECT_FALSE(IsAbsolutePath("./a"));
}
