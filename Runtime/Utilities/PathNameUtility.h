#pragma once
// Operations on path names: byte strings with '/' as the only separator. Pure
// string work; nothing here looks at the file system.
#include <string>

// Joins with exactly one '/' between the parts; an empty part gives the other.
std::string AppendPathName(const std::string& path, const std::string& name);
// path + "." + extension; the path alone when the extension is empty.
std::string AppendPathNameExtension(const std::string& path, const std::string& extension);
// The text before the last '.' of the last component; the path itself when that has no '.'.
std::string DeletePathNameExtension(const std::string& path);
// The text after the last '/'; the whole path when it has none.
std::string GetLastPathNameComponent(const std::string& path);
// The text before the last '/'; empty when it has none.
std::string DeleteLastPathNameComponent(const std::string& path);
void ConvertBackslashesToSlashes(std::string& path);
// Non-empty and beginning with '/'.
bool IsAbsolutePath(const std::string& path);
// A relative path that stays inside the folder it is put below: not empty,
// not beginning with a separator, no ".." component, and no NUL (the
// system's calls would end the name there). The separator is '/', and '\'
// too when backslashes also separate (names a script or an archive made
// elsewhere may use).
bool IsConfinedRelativePath(const std::string& path, bool backslashesSeparate = false);
