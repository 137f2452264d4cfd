/*
 * Joins, splits and checks path names by searching and copying bytes. The functions share no state
 * and do not call one another, so they can be used in any order. The splitting functions look for
 * the last slash or dot, while the confinement check walks the components from the front.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>
#include <cstring>

std::string AppendPathName(const std::string& path, const std::string& name)
{
    if (path.empty())
        return name;
    if (name.empty())
        return path;
    // back() and front() need non-empty strings, which the two returns above guarantee.
    bool pathEndsWithSlash = path.back() == '/';
    bool nameBeginsWithSlash = name.front() == '/';
    if (pathEndsWithSlash && nameBeginsWithSlash)
        return path + name.substr(1);
    if (pathEndsWithSlash || nameBeginsWithSlash)
        return path + name;
    return path + "/" + name;
}

std::string AppendPathNameExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty())
        return path;
    return path + "." + extension;
}

std::string DeletePathNameExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "a.b/c" comes back unchanged, while
    // "a/c.txt" gives "a/c".
    if (slash != std::string::npos && slash > dot)
        return path;
    return path.substr(0, dot);
}

std::string GetLastPathNameComponent(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DeleteLastPathNameComponent(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void ConvertBackslashesToSlashes(std::string& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

bool IsAbsolutePath(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

bool IsConfinedRelativePath(const std::string& path, bool backslashesSeparate)
{
    const char* separators = backslashesSeparate ? "/\\" : "/";
    if (path.empty() || std::strchr(separators, path[0]) != nullptr || path.find('\0') != std::string::npos)
        return false;
    for (size_t start = 0; start <= path.size();)
    {
        const size_t end = std::min(path.find_first_of(separators, start), path.size());
        // The whole component is compared, so "a..b" and "..." pass, while "a/.." fails on its
        // second component, bytes 2 to 4.
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}
