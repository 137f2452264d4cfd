#pragma once
// Tintlore text in, run-time shader out. ParseShader runs the front end
// (ShaderParser.h) and turns its records into an IntShader with its sub-shaders
// and passes, the device's state objects and the program parameters; it
// borrows passes of other shaders (UsePass), appends the fallback shader's
// sub-shaders, drops what the device cannot draw, and keeps every problem in
// the message list. Nothing in a text can make it fail other than by answering
// null.
//
// Other shaders are found by name through the finder the shader name map
// installs (it parses a shader on demand). A shader that is being built is
// never handed out by name: a Fallback, UsePass or Dependency chain that leads
// back to it finds nothing. Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "External/tintlore/Library/ParserRecords.h"

class ShaderErrors;

namespace Tintlore
{
class IntShader;
class SubShader;
class Pass;
class Program;
class SubProgram;
struct ShaderState;

// Null when the text has errors or nothing in it can be drawn here; parsed
// receives the parse records (or null) either way.
std::unique_ptr<IntShader> ParseShader(const char* text, size_t length, std::unique_ptr<ParserShader>& parsed,
                                       ShaderErrors& errors);

// New text for a shader whose run-time form is in slot. The old form is
// deleted (unless it is shared, the default shader's) and the slot cleared
// before the parse starts, so that lookups made during the parse never see the
// form being replaced. The slot receives the result, null included.
void ReparseShader(IntShader*& slot, const IntShader* shared, const char* text, size_t length,
                   std::unique_ptr<ParserShader>& parsed, ShaderErrors& errors);

std::unique_ptr<IntShader> BuildIntShader(const ParserShader& parsed, ShaderErrors& errors);
// Null when a UsePass finds nothing; dependencies receives the borrowed shaders' instance IDs.
std::unique_ptr<SubShader> BuildSubShader(const ParserSubShader& parsed, std::vector<int>& dependencies,
                                          ShaderErrors& errors);
// Each answers a new pass with one reference.
Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors);
Pass* BuildGrabPass(const ParserGrabPass& parsed);
void ConvertShaderState(const ParserShaderState& parsed, ShaderState& state);
Program* BuildProgram(const ParserSubProgramList& list, ShaderErrors& errors);
// Null when the device declines the program text.
SubProgram* BuildSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors);

// The shader name map's lookup: the run-time form of the named shader (parsed
// now when it waits for a parse) and its instance ID; null and 0 when none.
typedef IntShader* FindIntShaderFunc(const std::string& name, int& instanceID);
void SetIntShaderFinder(FindIntShaderFunc* finder);
// The finder's answer, or null and 0 for a shader that is being built.
IntShader* FindIntShaderForBuild(const std::string& name, int& instanceID);
} // namespace Tintlore
