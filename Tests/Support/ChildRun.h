#pragma once
// Runs a part of a test in a child process of its own, bounded by an alarm:
// a call that blocks ends the child, not the run, and fails only its case. The
// child starts with one thread (the caller's), and state that a process sets
// up once is fresh in each child.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
