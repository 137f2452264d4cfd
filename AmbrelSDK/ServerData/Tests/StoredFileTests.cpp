// The SDK's files in a person's home: the data store (and the outbox's keyed
// archive), the fetch and post archives, the settings and the address book are
// read through ReadEntireFile, so what is not such a file at their path is
// refused with its reason and never waited on; the keyed and the fetch and
// post archives are written through WriteFileAtomically, and a failed write
// is said.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "AmbrelSDK/Core/QVKeyedArchive.h"
#include "AmbrelSDK/Core/QVSettings.h"
#include "AmbrelSDK/Core/Tests/AmbrelTestSupport.h"
#include "AmbrelSDK/ServerData/ServerDataArchive.h"
#include "Platform/WholeFile.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/OddFiles.h"

namespace
{
class StoredFileTest : public AmbrelTest
{
protected:
    std::string Logged() const
    {
        std::string text;
        for (const std::string& line : AmbrelLogLines())
            text += line + "\n";
        return text;
    }
};
} // namespace

TEST_F(StoredFileTest, EveryReaderRefusesWhatIsNotItsFile)
{
    struct Reader
    {
        const char* name;
        const char* file; // below the home folder
        std::function<std::string()> read;
    };
    const Reader readers[] = {
        {"the data store", "Documents/DataStore",
         [this]
         {
             const bool empty = QVDataStore::SharedInstance()->Dictionary().Empty();
             return Logged() + (empty ? "empty" : "not empty");
         }},
        {"the fetch archive", "Documents/FetchManager",
         []
         {
             LogCapture log;
             std::vector<ServerDataRef> objects;
             const bool read = ReadServerDataArchive(ServerDataArchivePath("FetchManager"), objects);
             std::string text = read ? "read" : "not read";
             for (const CapturedMessage& message : log.Messages())
                 text += "\n" + message.message;
             return text;
         }},
        {"the SDK's settings", "Library/AmbrelSettings.json",
         [this]
         {
             QVSettings settings;
             std::string problem;
             QVSettings::LoadFromFile(PathOf("Library/AmbrelSettings.json"), settings, problem);
             return problem;
         }},
        {"the address book", "Library/AddressBook.json",
         [this]
         {
             const QVValue emails = QVPrivateSession::SharedInstance()->GetArrayOfAddressBookEmailAddresses();
             return Logged() + emails.Description();
         }},
    };
    for (const Reader& reader : readers)
        for (const OddFile& odd : OddFilesOver(kPersonalFileMaxBytes, "is larger than 64 MB"))
        {
            const std::string path = PathOf(reader.file);
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
            std::filesystem::remove_all(path + ".corrupt", ignored);
            ASSERT_TRUE(odd.make(path)) << reader.name << ": " << odd.what;
            AmbrelLogLines().clear();
            const ChildRun run = RunInChild(reader.read);
            EXPECT_TRUE(run.ended) << reader.name << ", " << odd.what << ": " << run.output;
            EXPECT_NE(run.output.find(odd.reason), std::string::npos)
                << reader.name << ", " << odd.what << ": " << run.output;
            ForgetSingletons();
        }
}

// Only a file the archive could have written is moved aside: a FIFO, a
// device or a folder is left where it is; a file over the limit keeps its
// bytes beside.
TEST_F(StoredFileTest, AnUnreadableArchiveIsMovedAsideOnlyWhenItIsAFile)
{
    const std::vector<OddFile> odd = OddFilesOver(kPersonalFileMaxBytes, "is larger than 64 MB");
    ASSERT_EQ(odd.size(), 4u);
    const struct
    {
        const OddFile& at;
        QVUnarchiveResult result;
        bool movedAside;
    } cases[] = {
        {odd[0], kQVUnarchiveUnreadable, false}, // a FIFO
        {odd[1], kQVUnarchiveUnreadable, false}, // a device
        {odd[2], kQVUnarchiveUnreadable, false}, // a folder
        {odd[3], kQVUnarchiveDamaged, true},     // a file over the limit
    };
    for (const auto& c : cases)
    {
        const std::string path = PathOf("archive");
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        std::filesystem::remove_all(path + ".corrupt", ignored);
        ASSERT_TRUE(c.at.make(path)) << c.at.what;
        const ChildRun run = RunInChild(
            [&]
            {
                QVValue root;
                std::string problem;
                return std::to_string(QVUnarchiveRootObjectFromFile(path, root, &problem)) + " " + problem;
            });
        ASSERT_TRUE(run.ended) << c.at.what << ": " << run.output;
        EXPECT_EQ(run.output, std::to_string(c.result) + " unreadable: " + c.at.reason) << c.at.what;
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path + ".corrupt")), c.movedAside)
            << c.at.what;
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), !c.movedAside) << c.at.what;
    }
}

// The archive's temporary file was "<path>.tmp<pid>", shared by every thread
// of a process and followed where it was a link; a stale one is now neither
// written nor followed, and the archive lands as a file of its own.
TEST_F(StoredFileTest, AKeyedArchiveIsWrittenBesideNoOtherWritersTemporary)
{
    const std::string path = PathOf("Documents/archive");
    std::filesystem::create_directories(PathOf("Documents"));
    {
        FILE* file = fopen(PathOf("elsewhere").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs("mine", file);
        fclose(file);
    }
    const ChildRun run = RunInChild(
        [&]
        {
            const std::string stale = path + ".tmp" + std::to_string(getpid());
            if (symlink(PathOf("elsewhere").c_str(), stale.c_str()) != 0)
                return std::string("no link");
            return std::string(QVArchiveRootObjectToFile(QVValue("value"), path) ? "written" : "not written");
        });
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.output, "written");
    EXPECT_EQ(FileTextOrReason(PathOf("elsewhere")), "mine");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    QVValue root;
    ASSERT_EQ(QVUnarchiveRootObjectFromFile(path, root), kQVUnarchiveRead);
    EXPECT_EQ(root, QVValue("value"));
}

// A write that fails (a full disk) leaves the archive as it was and says so:
// its callers save again later, and would otherwise lose it without a word.
TEST_F(StoredFileTest, AFailedArchiveWriteLeavesTheFileAndIsSaid)
{
    const struct
    {
        const char* name;
        std::function<bool(const std::string& path)> write;
    } writers[] = {
        {"a keyed archive (the data store, the outbox)",
         [](const std::string& path) { return QVArchiveRootObjectToFile(QVValue("new"), path); }},
        {"the fetch and post archives",
         [](const std::string& path) { return WriteServerDataArchive(path, {}); }},
    };
    const std::string before = "the file as it was\n";
    for (const auto& writer : writers)
        for (const bool full : {false, true})
        {
            const std::string path = PathOf("Documents/archive");
            std::filesystem::create_directories(PathOf("Documents"));
            {
                FILE* file = fopen(path.c_str(), "wb");
                ASSERT_NE(file, nullptr);
                fputs(before.c_str(), file);
                fclose(file);
            }
            const std::string listed = FolderListing(PathOf("Documents"));
            AmbrelLogLines().clear();
            const ChildRun run = RunInChild(
                [&]
                {
                    LogCapture log;
                    if (full)
                        FillTheDisk();
                    std::string said = writer.write(path) ? "written\n" : "not written\n";
                    said += Logged();
                    for (const CapturedMessage& message : log.Messages())
                        said += message.message + "\n";
                    return said;
                });
            ASSERT_TRUE(run.ended) << writer.name << ": " << run.output;
            if (full)
            {
                EXPECT_EQ(FileTextOrReason(path), before) << writer.name;
                EXPECT_NE(run.output.find("not written\nAmbrel Error: the archive " + path +
                                          " could not be written ("),
                          std::string::npos)
                    << writer.name << ": " << run.output;
            }
            else
            {
                EXPECT_NE(FileTextOrReason(path), before) << writer.name << " writes the file";
                EXPECT_EQ(run.output, "written\n") << writer.name;
            }
            EXPECT_EQ(FolderListing(PathOf("Documents")), listed)
                << writer.name << (full ? " on a full disk" : "");
        }
}

// A fetch or post archive that reads but is not one this code wrote is moved
// to "<path>.corrupt" (the posts it holds are kept beside it), said in the
// log, and the SDK starts without it; its next write would have replaced it.
// A class that is not a whole number of an int's range is such a damage: a
// text or an array there ended the process (the JSON library's exception).
TEST_F(StoredFileTest, ADamagedArchiveIsSetAsideAndItsClassMustBeANumber)
{
    const std::string envelope = "\"QVAbstractServerData\":\"{\\\"meta\\\":{\\\"type\\\":\\\"analytic\\\"}}\"";
    const struct
    {
        const char* what;
        std::string text;
        bool read;
    } cases[] = {
        {"a class that is a number", "{\"objects\":[{\"class\":1," + envelope + "}]}", true},
        {"no class", "{\"objects\":[{" + envelope + "}]}", true},
        {"a class that is a text", "{\"objects\":[{\"class\":\"1\"," + envelope + "}]}", false},
        {"a class that is an array", "{\"objects\":[{\"class\":[[1]]," + envelope + "}]}", false},
        {"a class past an int", "{\"objects\":[{\"class\":4294967297," + envelope + "}]}", false},
        {"a class past an unsigned 64-bit number", "{\"objects\":[{\"class\":18446744073709551615," + envelope + "}]}",
         false},
        {"a class that is a fraction", "{\"objects\":[{\"class\":1e300," + envelope + "}]}", false},
        {"not JSON", "{\"objects\":[", false},
    };
    const std::string path = PathOf("Documents/PostManager");
    std::filesystem::create_directories(PathOf("Documents"));
    for (const auto& c : cases)
    {
        std::error_code ignored;
        std::filesystem::remove(path + ".corrupt", ignored);
        {
            FILE* file = fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            fwrite(c.text.data(), 1, c.text.size(), file);
            fclose(file);
        }
        const ChildRun run = RunInChild(
            [&]
            {
                LogCapture log;
                std::vector<ServerDataRef> objects;
                const bool read = ReadServerDataArchive(path, objects);
                std::string text = read ? "read " + std::to_string(objects.size()) : "not read";
                for (const CapturedMessage& message : log.Messages())
                    text += "\n" + message.message;
                return text;
            });
        ASSERT_TRUE(run.ended) << c.what << ": " << run.output;
        if (c.read)
        {
            EXPECT_EQ(run.output, "read 1") << c.what;
            EXPECT_EQ(FileTextOrReason(path), c.text) << c.what;
            EXPECT_FALSE(std::filesystem::exists(path + ".corrupt")) << c.what;
            continue;
        }
        EXPECT_EQ(run.output, "not read\nAmbrel Error: the archive " + path + " is damaged; its bytes were moved to " +
                                  path + ".corrupt and the SDK starts without it")
            << c.what;
        EXPECT_EQ(FileTextOrReason(path + ".corrupt"), c.text) << c.what;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << c.what;
    }
}
