#pragma once
// What the scanner, the grammar and the parse driver share during one parse.
#include <climits>
#include <deque>
#include <memory>
#include <string>

#include "External/tintlore/Library/ParserRecords.h"
#include "External/tintlore/Library/ShaderErrors.h"

namespace Tintlore
{
struct ParseContext
{
    // Scanner
    void* m_Scanner = nullptr;
    int m_Line = 1;
    int m_CommentDepth = 0;
    int m_CommentReturnState = 0;
    int m_DirectiveReturnState = 0;
    bool m_DirectiveIsWarning = false;
    int m_LineDigits = 0;
    int m_LineValue = 0;

    ShaderErrors* m_Errors = nullptr;
    int m_RendererKind = 0;
    ParserShader* m_Shader = nullptr;

    // The render-state stack; the bottom entry is the default state of the parse.
    std::deque<ParserShaderState> m_States;

    // Records being built. Only one of each can be open at a time.
    std::unique_ptr<ParserSubShader> m_SubShader;
    std::unique_ptr<ParserGrabPass> m_GrabPass;
    std::vector<ParserTextureStage> m_Stages;
    ParserTextureStage m_Stage;
    ParserTexEnv m_TexEnv;
    TagMap m_Tags;
    ChannelAssigns m_Bindings;
    std::unique_ptr<ParserSubProgramList> m_ProgramSlots[kProgramSlotCount];
    std::unique_ptr<ParserSubProgramList> m_ProgramList;
    // Null while a SubProgram for another renderer is read and ignored.
    std::unique_ptr<ParserSubProgram> m_SubProgram;

    ParserShaderState& Top() { return m_States.back(); }
    void PushState() { m_States.push_back(m_States.back()); }
    void PopState()
    {
        if (m_States.size() > 1)
            m_States.pop_back();
    }

    void AdvanceLine()
    {
        if (m_Line < INT_MAX)
            ++m_Line;
    }
    void AddMessage(const std::string& message, bool warning)
    {
        m_Errors->AddError(message, m_Line, warning, false);
    }
    void ReportParseError(const char* message);
};

// The scanner over one text (TintloreLexer.l). The text is copied; a zero byte
// ends it.
void BeginScan(ParseContext& context, const char* text, size_t length);
void EndScan(ParseContext& context);
// The grammar (TintloreGrammar.y) over the scanner begun on the context: 0 on success.
int RunShaderGrammar(ParseContext& context);
} // namespace Tintlore

// Number text to int as the grammar truncates it, saturating at the int range.
int TruncateToInt(float value);
