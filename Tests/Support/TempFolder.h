#pragma once
// A fixture with a fresh folder (mkdtemp) that is deleted with everything in
// it when the test ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"
#include "Runtime/Utilities/FileUtilities.h"

// A folder of its own for a test without a fixture (the same as the fixture's
// below), deleted with everything in it when it goes out of scope. Files of a
// fixed name in a shared folder would be written by parallel runs at once.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/zorva-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            m_Path = pattern;
        else
            ADD_FAILURE() << "cannot make a temporary folder";
    }
    ~TempFolder()
    {
        if (!m_Path.empty())
            DeleteFileOrDirectory(m_Path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string PathOf(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

// A folder made with mkdtemp, deleted with everything in it when the test ends.
class TempFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zorva-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override { DeleteFileOrDirectory(m_Folder); }

    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }
    std::string WriteFile(const std::string& name, const std::vector<UInt8>& bytes) const
    {
        std::string path = PathOf(name);
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), path));
        return path;
    }
    // Puts new bytes at the path under a new inode: streams open on the old file keep the old bytes.
    void ReplaceFile(const std::string& name, const std::vector<UInt8>& bytes) const
    {
        std::string temporary = WriteFile(name + ".new", bytes);
        ASSERT_EQ(rename(temporary.c_str(), PathOf(name).c_str()), 0);
    }

    std::string m_Folder;
};

