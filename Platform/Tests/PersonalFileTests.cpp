// The platform's readers and writers of a person's files. Readers go through
// ReadEntireFile: a FIFO, a device, a folder or a file over the limit at their
// path is refused with its reason, never waited on or read without end.
// Writers go through WriteFileAtomically: a failed write leaves the old file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "Platform/CredentialStore.h"
#include "Platform/DeviceIdentity.h"
#include "Platform/DeviceProfile.h"
#include "Platform/GameCenter.h"
#include "Platform/PlatformImagePicker.h"
#include "Platform/RunLoop.h"
#include "Platform/Store.h"
#include "Platform/URLConnection.h"
#include "Platform/UserDefaults.h"
#include "Platform/WholeFile.h"
#include "Tests/Support/OddFiles.h"
#include "Tests/Support/TempFolder.h"

namespace
{
std::string WriteText(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return "cannot write " + path;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
    return std::string();
}

off_t SizeOf(const std::string& path)
{
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0 ? status.st_size : -1;
}
} // namespace

TEST(WholeFileReaders, ReadEntireFileTakesRegularFilesUpToItsLimitAndNothingElse)
{
    const TempFolder folder;
    ASSERT_EQ(WriteText(folder.PathOf("five"), "12345"), "");
    ASSERT_EQ(WriteText(folder.PathOf("six"), "123456"), "");
    ASSERT_EQ(mkfifo(folder.PathOf("fifo").c_str(), 0600), 0);
    const struct
    {
        std::string path;
        size_t limit;
        bool read, opened, missing;
        std::string bytes, problem;
    } cases[] = {
        {folder.PathOf("five"), 5, true, true, false, "12345", ""},
        {folder.PathOf("six"), 5, false, true, false, "", "is larger than 5 bytes"},
        {folder.PathOf("six"), 4096, true, true, false, "123456", ""},
        {folder.PathOf("fifo"), 4096, false, false, false, "", "is not a regular file"},
        // Without the check the limit would stop it, with the other reason.
        {"/dev/zero", 4096, false, false, false, "", "is not a regular file"},
        {folder.Path(), 4096, false, false, false, "", "is a folder"},
        {folder.PathOf("missing"), 4096, false, false, true, "", "No such file or directory"},
        {folder.PathOf("five/below"), 4096, false, false, false, "", "Not a directory"},
        // A file the system sizes as 0 is read to its end, within the limit.
        {"/proc/self/status", 1 << 20, true, true, false, "*", ""},
        {"/proc/self/status", 16, false, true, false, "", "is larger than 16 bytes"},
    };
    for (const auto& c : cases)
    {
        const ChildRun run = RunInChild(
            [&]
            {
                std::string bytes = "stale", problem = "stale";
                WholeFileRead read;
                read.maxBytes = c.limit;
                const bool done = ReadEntireFile(c.path, bytes, problem, read);
                return std::string(done ? "read" : "refused") + (read.opened ? " opened" : "") +
                       (read.missing ? " missing" : "") + "|" + (c.bytes == "*" && !bytes.empty() ? "*" : bytes) +
                       "|" + problem;
            });
        ASSERT_TRUE(run.ended) << c.path << ": " << run.output;
        const std::string expected = std::string(c.read ? "read" : "refused") + (c.opened ? " opened" : "") +
                                     (c.missing ? " missing" : "") + "|" + c.bytes + "|" + c.problem;
        EXPECT_EQ(run.output, expected) << c.path << " within " << c.limit;
    }
    // The names of limits as they are worded, and the callers of the form before the limit.
    std::string bytes, problem;
    WholeFileRead read;
    read.maxBytes = 4;
    EXPECT_FALSE(ReadEntireFile(folder.PathOf("five"), bytes, problem, read));
    EXPECT_EQ(problem, "is larger than 4 bytes");
    bool opened = false;
    EXPECT_TRUE(ReadEntireFile(folder.PathOf("six"), bytes, problem, &opened));
    EXPECT_TRUE(opened);
    EXPECT_EQ(bytes, "123456");
    EXPECT_FALSE(ReadEntireFile(folder.PathOf("fifo"), bytes, problem, &opened));
    EXPECT_FALSE(opened);
    EXPECT_EQ(problem, "is not a regular file");
}

// Each reader, what it is given at its path, and what it answers (its
// stderr or its own words): the reason, and it ends.
TEST(WholeFileReaders, EveryReaderOfAPersonsFilesRefusesWhatIsNotItsFile)
{
    struct Reader
    {
        const char* name;
        const char* file; // below the test's folder
        std::function<std::string(const std::string& folder, const std::string& path)> read;
        const char* also; // a further part of every answer ("" for none)
        bool limited = true; // a file over the limit is refused (a log appended to has none)
    };
    // Reports a score to the game network stand-in of the file at folder/gamecenter.
    const auto reportScore = [](const std::string& folder)
    {
        const std::string network = folder + "/gamecenter";
        const std::string written = WriteText(network, "id=P1\nauthenticated=YES\n");
        setenv("ZORVA_GAMECENTER", network.c_str(), 1);
        std::string answer = "no answer";
        GameCenterReportScore("c", 5, [&](const std::optional<std::string>& error)
                              { answer = error ? *error : "reported"; });
        RunMainRunLoopOnce();
        return written + answer;
    };
    const Reader readers[] = {
        {"the preferences", "Library/Preferences/game.defaults",
         [](const std::string&, const std::string& path) { return UserDefaults(path).TakeLoadProblem(); },
         ""},
        {"the device identifier", "home/Library/DeviceIdentifier",
         [](const std::string& folder, const std::string&)
         {
             DeviceProfile profile = GetDeviceProfile();
             profile.SetHomeFolder(folder + "/home");
             SetDeviceProfile(profile);
             unsetenv("ZORVA_DEVICE_ID");
             ResetDeviceUniqueIdentifierForTests();
             return "made " + std::to_string(GetDeviceUniqueIdentifier().size());
         },
         "made 40"},
        {"the store's products", "store",
         [](const std::string&, const std::string& path)
         {
             setenv("ZORVA_STORE", path.c_str(), 1);
             return std::string(StoreIsAvailable() ? "available" : "unavailable");
         },
         "unavailable"},
        {"the store's unfinished transactions", "store.pending",
         [](const std::string& folder, const std::string&)
         {
             const std::string products = folder + "/store";
             setenv("ZORVA_STORE", products.c_str(), 1);
             const std::string written = WriteText(products, "payments=NO\n");
             return written + (StoreIsAvailable() ? "available" : "unavailable");
         },
         "available"},
        {"the game network's file", "gamecenter",
         [](const std::string&, const std::string& path)
         {
             setenv("ZORVA_GAMECENTER", path.c_str(), 1);
             return std::string(GameCenterIsAvailable() ? "available" : "unavailable");
         },
         "unavailable"},
        // Appended to, never waited on: the report is made all the same.
        {"the game network's report log", "gamecenter.reports",
         [&](const std::string& folder, const std::string&) { return reportScore(folder); }, "reported",
         false},
        // What cannot be read is not replaced by a write either.
        {"the credential store", "Credentials/items",
         [](const std::string& folder, const std::string& path)
         {
             CredentialStore store(folder + "/Credentials");
             std::string value;
             const bool found = store.Get("token", value);
             const off_t before = SizeOf(path);
             const bool set = store.Set("token", "secret");
             return std::string(found ? "found" : "none") + (set ? " replaced" : " kept") +
                    (SizeOf(path) == before ? "" : " changed");
         },
         "none kept"},
        {"the cookie file", "cookies",
         [](const std::string&, const std::string& path)
         {
             SetURLCookieFile(path);
             return "cookies " + std::to_string(GetURLCookieLines().size());
         },
         "cookies 0"},
        {"a picture of the pictures folder", "Pictures/a.png",
         [](const std::string& folder, const std::string&)
         {
             DeviceProfile profile = GetDeviceProfile();
             profile.SetPicturesFolder(folder + "/Pictures");
             SetDeviceProfile(profile);
             PlatformImagePickerController picker;
             return "pictures " + std::to_string(picker.GetPictureCount());
         },
         "pictures 0"},
    };
    for (const Reader& reader : readers)
        for (const OddFile& odd : OddFilesOver(kPersonalFileMaxBytes, "is larger than 64 MB"))
        {
            if (!reader.limited && odd.reason == "is larger than 64 MB")
                continue;
            const TempFolder folder;
            const std::string path = folder.PathOf(reader.file);
            ASSERT_TRUE(odd.make(path)) << reader.name << ": " << odd.what;
            const ChildRun run = RunInChild([&] { return reader.read(folder.Path(), path); });
            EXPECT_TRUE(run.ended) << reader.name << ", " << odd.what << ": " << run.output;
            EXPECT_NE(run.output.find(odd.reason), std::string::npos)
                << reader.name << ", " << odd.what << ": " << run.output;
            EXPECT_NE(run.output.find(reader.also), std::string::npos)
                << reader.name << ", " << odd.what << ": " << run.output;
        }
}

namespace
{
// The game network stand-in's file of a signed-in player at path, named to
// the stand-in (in a child: it sets the environment); false when it cannot be written.
bool SignInToGameNetwork(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    fputs("id=P1\nauthenticated=YES\n", file);
    fclose(file);
    setenv("ZORVA_GAMECENTER", path.c_str(), 1);
    return true;
}

// Two scores reported and their answers handed over: "reported " each, or the error.
std::string ReportTwoScores()
{
    std::string answers;
    for (int value : {5, 6})
        GameCenterReportScore("c", value, [&](const std::optional<std::string>& error)
                              { answers += error ? *error : "reported "; });
    RunMainRunLoopOnce();
    return answers;
}
} // namespace

// The report log that does not yet exist is made, and each report appends its line.
TEST(WholeFileReaders, TheGameNetworksReportLogIsMadeAndAppendedTo)
{
    const TempFolder folder;
    const ChildRun run = RunInChild(
        [&]
        {
            if (!SignInToGameNetwork(folder.PathOf("gamecenter")))
                return std::string("cannot write");
            return ReportTwoScores();
        });
    EXPECT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.output, "reported reported ");
    std::string log, problem;
    EXPECT_TRUE(ReadEntireFile(folder.PathOf("gamecenter.reports"), log, problem)) << problem;
    EXPECT_EQ(log, "score c 5\nscore c 6\n");
}

// A short write was reported with whatever errno an earlier call had left: the
// rest of the line is written, and the reason is that of the write that stops.
TEST(WholeFileReaders, TheGameNetworksReportLogNamesWhyALineIsCutShort)
{
    const TempFolder folder;
    const ChildRun run = RunInChild(
        [&]
        {
            if (!SignInToGameNetwork(folder.PathOf("gamecenter")))
                return std::string("cannot write");
            // Room for the first line and two bytes of the second.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit room = {12, 12};
            setrlimit(RLIMIT_FSIZE, &room);
            return ReportTwoScores();
        });
    EXPECT_TRUE(run.ended) << run.output;
    EXPECT_NE(run.output.find("gamecenter.reports could not be written (File too large).\nreported reported "),
              std::string::npos)
        << run.output;
}

// A write that fails leaves the file as it was (or absent), never cut short,
// and no temporary file; and no writer writes through a fixed temporary name
// that another may hold.
TEST(PersonalFileWriters, AFailedWriteLeavesTheFileAsItWas)
{
    const struct
    {
        const char* name;
        const char* file;    // below the test's folder
        const char* before;  // null: no file
        const char* beside;  // a file the writer reads, made first (null: none)
        std::function<std::string(const std::string& folder)> write;
        const char* did;     // what the write answers: it was tried
    } writers[] = {
        {"the device identifier", "home/Library/DeviceIdentifier", nullptr, nullptr,
         [](const std::string& folder)
         {
             DeviceProfile profile = GetDeviceProfile();
             profile.SetHomeFolder(folder + "/home");
             SetDeviceProfile(profile);
             unsetenv("ZORVA_DEVICE_ID");
             ResetDeviceUniqueIdentifierForTests();
             return "made " + std::to_string(GetDeviceUniqueIdentifier().size());
         },
         "made 40"},
        {"the store's unfinished transactions", "store.pending", "1 1 p1 0 -\n", "store",
         [](const std::string& folder)
         {
             setenv("ZORVA_STORE", (folder + "/store").c_str(), 1);
             StoreTransaction bought;
             bought.transactionIdentifier = "2";
             bought.state = kStoreTransactionPurchased;
             bought.productIdentifier = "p2";
             FillTheDisk();
             StoreReportTransactions({bought});
             RunMainRunLoopOnce();
             return "unfinished " + std::to_string(StoreUnfinishedTransactions().size());
         },
         "unfinished 2"},
        // A failed save is said, not lost without a word.
        {"the cookie file", "cookies", "# Cookies\nexample.com\tFALSE\t/\tFALSE\t0\tname\tvalue\n", nullptr,
         [](const std::string& folder)
         {
             SetURLCookieFile(folder + "/cookies");
             if (GetURLCookieLines().size() != 1)
                 return std::string("the cookie was not read");
             FillTheDisk();
             ClearURLCookies();
             return std::string();
         },
         "The cookies could not be written to "},
    };
    for (const auto& writer : writers)
    {
        const TempFolder folder;
        const std::string path = folder.PathOf(writer.file);
        const std::string parent = std::filesystem::path(path).parent_path().string();
        std::filesystem::create_directories(parent);
        if (writer.before != nullptr)
        {
            ASSERT_EQ(WriteText(path, writer.before), "");
        }
        if (writer.beside != nullptr)
        {
            ASSERT_EQ(WriteText(folder.PathOf(writer.beside), "payments=YES\n"), "");
        }
        const std::string listed = FolderListing(parent);
        const ChildRun run = RunInChild(
            [&]
            {
                if (writer.before == nullptr)
                    FillTheDisk();
                return writer.write(folder.Path());
            });
        EXPECT_TRUE(run.ended) << writer.name << ": " << run.output;
        EXPECT_NE(run.output.find(writer.did), std::string::npos) << writer.name << ": " << run.output;
        EXPECT_EQ(FileTextOrReason(path), writer.before != nullptr ? writer.before : "<No such file or directory>")
            << writer.name;
        EXPECT_EQ(FolderListing(parent), listed) << writer.name << ": nothing is left beside it";
    }
}

TEST(PersonalFileWriters, AStaleTemporaryOfTheOldNameIsNeitherWrittenNorFollowed)
{
    const TempFolder folder;
    const std::string library = folder.PathOf("home/Library");
    std::filesystem::create_directories(library);
    ASSERT_EQ(WriteText(folder.PathOf("elsewhere"), "mine"), "");
    ASSERT_EQ(symlink(folder.PathOf("elsewhere").c_str(), (library + "/DeviceIdentifier.tmp").c_str()), 0);
    const ChildRun run = RunInChild(
        [&]
        {
            DeviceProfile profile = GetDeviceProfile();
            profile.SetHomeFolder(folder.PathOf("home"));
            SetDeviceProfile(profile);
            unsetenv("ZORVA_DEVICE_ID");
            ResetDeviceUniqueIdentifierForTests();
            return GetDeviceUniqueIdentifier();
        });
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(FileTextOrReason(library + "/DeviceIdentifier"), run.output + "\n");
    EXPECT_EQ(FileTextOrReason(folder.PathOf("elsewhere")), "mine");
}

// A file that reads but is not what its reader takes is moved to
// "<path>.corrupt" with a word on stderr, so that the next write does not take
// its bytes: the reader starts without it (or with what of it reads), the
// damaged bytes stay beside. Each reader writes its file afterwards.
TEST(PersonalFileReaders, ADamagedFileIsSetAsideWithAWordNotReplaced)
{
    const auto useHome = [](const std::string& folder)
    {
        DeviceProfile profile = GetDeviceProfile();
        profile.SetHomeFolder(folder + "/home");
        SetDeviceProfile(profile);
        unsetenv("ZORVA_DEVICE_ID");
        ResetDeviceUniqueIdentifierForTests();
    };
    const auto setToken = [](const std::string& folder)
    {
        CredentialStore store(folder + "/Credentials");
        std::string value;
        const bool found = store.Get("token", value);
        const bool set = store.Set("other", "two");
        return std::string(found ? "found" : "none") + (set ? " set" : " not set") +
               (store.Get("other", value) ? " " + value : "");
    };
    const std::string deep = "{\"token\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const struct
    {
        const char* name;
        const char* file; // below the test's folder
        std::string damaged;
        std::function<std::string(const std::string& folder)> use;
        const char* answer; // what the use returns, and so what it wrote after
        const char* written; // the file's bytes after ("*": any)
    } cases[] = {
        {"the credential store, not JSON", "Credentials/items", "{\"token\":\"one\"", setToken, "none set two",
         "{\"other\":\"two\"}"},
        {"the credential store, an array", "Credentials/items", "[\"token\",\"one\"]", setToken, "none set two",
         "{\"other\":\"two\"}"},
        // Its write recursed once a level and ended the process on its stack.
        {"the credential store, nested 100000 deep", "Credentials/items", deep, setToken, "none set two",
         "{\"other\":\"two\"}"},
        {"the device identifier, cut short", "home/Library/DeviceIdentifier", "0123456789abcdef\n",
         [&](const std::string& folder)
         {
             useHome(folder);
             return "made " + std::to_string(GetDeviceUniqueIdentifier().size());
         },
         "made 40", "*"},
        {"the device identifier, with a carriage return", "home/Library/DeviceIdentifier",
         "0123456789abcdef0123456789abcdef01234567\r\n",
         [&](const std::string& folder)
         {
             useHome(folder);
             return "made " + std::to_string(GetDeviceUniqueIdentifier().size());
         },
         "made 40", "*"},
        // The line that is no transaction is set aside; the one that is stays
        // unfinished and is written again.
        {"the store's unfinished transactions", "store.pending", "1 1 p1 0 -\n2 1 p2 0\n",
         [](const std::string& folder)
         {
             const std::string products = folder + "/store";
             const std::string made = WriteText(products, "payments=YES\n");
             setenv("ZORVA_STORE", products.c_str(), 1);
             StoreTransaction bought;
             bought.transactionIdentifier = "3";
             bought.state = kStoreTransactionPurchased;
             bought.productIdentifier = "p3";
             StoreReportTransactions({bought});
             RunMainRunLoopOnce();
             return made + "unfinished " + std::to_string(StoreUnfinishedTransactions().size());
         },
         "unfinished 2", "1 1 p1 0 -\n3 1 p3 0 -\n"},
    };
    for (const auto& c : cases)
    {
        const TempFolder folder;
        const std::string path = folder.PathOf(c.file);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_EQ(WriteText(path, c.damaged), "") << c.name;
        const ChildRun run = RunInChild([&] { return c.use(folder.Path()); });
        ASSERT_TRUE(run.ended) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(path + " "), std::string::npos) << c.name << ": the file is named: " << run.output;
        EXPECT_NE(run.output.find("moved to " + path + ".corrupt"), std::string::npos)
            << c.name << ": " << run.output;
        EXPECT_EQ(run.output.substr(run.output.rfind('\n') + 1), c.answer) << c.name << ": " << run.output;
        EXPECT_EQ(FileTextOrReason(path + ".corrupt"), c.damaged) << c.name;
        if (std::string(c.written) != "*")
        {
            EXPECT_EQ(FileTextOrReason(path), c.written) << c.name;
        }
        else
        {
            EXPECT_EQ(FileTextOrReason(path).size(), 41u) << c.name;
        }
    }
}

// Identifiers and texts from the files that the writers cannot carry on from.
TEST(PersonalFileReaders, StoredValuesAtTheEdgeOfTheirRange)
{
    const TempFolder folder;
    // The next transaction followed the highest kept one in an int: past
    // 2147483647 it overflowed (a negative identifier, or the sanitizer's stop).
    ASSERT_EQ(WriteText(folder.PathOf("store"), "payments=YES\n"), "");
    ASSERT_EQ(WriteText(folder.PathOf("store.pending"), "2147483647 2 p1 0 -\n9223372036854775807 2 p2 0 -\n"
                                                         "99999999999999999999 2 p3 0 -\n"),
              "");
    const ChildRun numbered = RunInChild(
        [&]
        {
            setenv("ZORVA_STORE", folder.PathOf("store").c_str(), 1);
            StoreAddPayment("p4");
            RunMainRunLoopOnce();
            std::string ids;
            for (const StoreTransaction& t : StoreUnfinishedTransactions())
                ids += t.transactionIdentifier + " ";
            return ids;
        });
    ASSERT_TRUE(numbered.ended) << numbered.output;
    EXPECT_EQ(numbered.output, "2147483647 9223372036854775807 99999999999999999999 2147483648 ");
    // A value that is not UTF-8 has no JSON form: the write is refused and
    // the items kept, where the store's write ended the process.
    const ChildRun refused = RunInChild(
        [&]
        {
            CredentialStore store(folder.PathOf("Credentials"));
            const bool first = store.Set("token", "one");
            const bool second = store.Set("token", std::string("\xff\xfe", 2));
            std::string value;
            store.Get("token", value);
            return std::string(first ? "set" : "not set") + (second ? " set " : " not set ") + value;
        });
    ASSERT_TRUE(refused.ended) << refused.output;
    EXPECT_NE(refused.output.find("was not written"), std::string::npos) << refused.output;
    EXPECT_EQ(refused.output.substr(refused.output.rfind('\n') + 1), "set not set one");
}
