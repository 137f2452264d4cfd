/*
 * Counts the entries of /proc/self/task, where Linux keeps one directory per thread.
 */
#include "Platform/ProcessThreads.h"

#include <dirent.h>

int CountProcessThreads()
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    int count = 0;
    // Leaves out "." and "..", which are not threads.
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}
