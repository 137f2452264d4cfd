#pragma once
// Shader keyword names as bit numbers for 32-bit keyword masks. The sixteen
// built-in keywords always hold 0 to 15; new names get the next number up to
// 30, and every name after that answers 31 without being stored. Names compare
// exactly. Main thread only.
#include <string>

int ShaderKeywordIndex(const std::string& name);
// Deletes the table (library shutdown); the built-in names return with the next request.
void CleanupShaderKeywords();
