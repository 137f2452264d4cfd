#include "Platform/WholeFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

bool ReadEntireFile(const std::string& path, std::string& bytes, std::string& problem, bool* opened)
{
    bytes.clear();
    problem.clear();
    if (opened != nullptr)
        *opened = false;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
    {
        problem = strerror(errno);
        return false;
    }
    struct stat status = {};
    if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode))
    {
        problem = S_ISDIR(status.st_mode) ? "is a folder" : strerror(errno);
        fclose(file);
        return false;
    }
    if (opened != nullptr)
        *opened = true;
    if (S_ISREG(status.st_mode) && status.st_size > INT_MAX)
        problem = "is 2 GB or larger";
    else
    {
        // Read to the end rather than to a measured length: a pipe, or a file
        // that grows meanwhile, is still read whole.
        if (S_ISREG(status.st_mode))
            bytes.reserve(size_t(status.st_size));
        char buffer[64 * 1024];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0 && bytes.size() + count <= size_t(INT_MAX))
            bytes.append(buffer, count);
        if (ferror(file))
            problem = strerror(errno);
        else if (count > 0)
            problem = "is 2 GB or larger";
    }
    fclose(file);
    if (!problem.empty())
    {
        bytes.clear();
        return false;
    }
    return true;
}
