#pragma once
// What a whole-file reader finds at its path when the file is not a file of
// its own: a FIFO, a device, a folder, a file over the reader's limit. Each
// is refused with its reason, without waiting and without reading it.
//
// RunInChild runs the read in a child process bounded by an alarm, so that a
// reader that blocks (a FIFO's open waits for a writer) fails its case rather
// than hanging the run; readers that read their file once a process (the
// stand-ins configured by the environment) read it afresh in each child.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ChildRun
{
    bool ended = false;  // returned within the bound, with status 0
    std::string output;  // what it wrote to stdout and stderr, then what it returned
};

// The call returns a text for the parent to look at. The child ends with
// _exit: nothing of the parent's is torn down twice.
inline ChildRun RunInChild(const std::function<std::string()>& call, unsigned boundSeconds = 60)
{
    ChildRun run;
    int ends[2];
    if (pipe(ends) != 0)
    {
        run.output = "no pipe";
        return run;
    }
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        alarm(boundSeconds);
        const std::string answer = call();
        fflush(nullptr);
        for (size_t done = 0; done < answer.size();)
        {
            const ssize_t wrote = write(ends[1], answer.data() + done, answer.size() - done);
            if (wrote <= 0 && errno != EINTR)
                break;
            done += wrote > 0 ? size_t(wrote) : 0;
        }
        _exit(0);
    }
    close(ends[1]);
    if (child < 0)
    {
        close(ends[0]);
        run.output = "no child";
        return run;
    }
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = read(ends[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.output.append(buffer, size_t(got));
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFSIGNALED(status))
        run.output += WTERMSIG(status) == SIGALRM ? " [did not end: stopped by the alarm]"
                                                  : " [ended by signal " + std::to_string(WTERMSIG(status)) + "]";
    return run;
}

struct OddFile
{
    const char* what;
    // Makes it at the path (and the folders above it); false when it could not.
    std::function<bool(const std::string& path)> make;
    std::string reason; // what the refusal names
};

// The device is /dev/null: read whole, it passes as an empty file, which a
// reader without the check shows at once; /dev/zero would fill its memory.
// tooLarge: the refusal of a file one byte over the limit.
inline std::vector<OddFile> OddFilesOver(size_t limit, const std::string& tooLarge)
{
    const auto folderAbove = [](const std::string& path)
    {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    };
    return {
        {"a FIFO without a writer", [=](const std::string& p) { folderAbove(p); return mkfifo(p.c_str(), 0600) == 0; },
         "is not a regular file"},
        {"a device", [=](const std::string& p) { folderAbove(p); return symlink("/dev/null", p.c_str()) == 0; },
         "is not a regular file"},
        {"a folder", [=](const std::string& p) { folderAbove(p); return mkdir(p.c_str(), 0700) == 0; }, "is a folder"},
        // Sparse: no disk is used, and a reader without the limit reads zeros.
        {"a file over the limit",
         [=](const std::string& p)
         {
             folderAbove(p);
             FILE* file = fopen(p.c_str(), "wb");
             const bool made = file != nullptr && ftruncate(fileno(file), off_t(limit) + 1) == 0;
             if (file != nullptr)
                 fclose(file);
             return made;
         },
         tooLarge},
    };
}
