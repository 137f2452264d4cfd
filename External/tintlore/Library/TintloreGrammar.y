/* The Tintlore grammar: LALR(1), no error recovery. The first syntax error
   ends the parse; problems the grammar can judge itself are reported to the
   message list and the parse goes on. Render state is a stack: Category,
   SubShader and Pass push a copy of the state in force at their "{" and pop it
   at their "}", so state commands of an enclosing block reach every pass inside.

   Bison's own stack starts at 200 entries and doubles up to 10000; deeper
   nesting fails with "memory exhausted". Semantic values are plain data so the
   stack can grow in C++ (YYSTYPE_IS_TRIVIAL). String values are owned by the
   stack until an action takes them; a mid-rule action that takes one clears
   it, so the cleanup after a syntax error frees each string once. */

%code requires {
#include <string>

#include "External/tintlore/Library/ParserRecords.h"

namespace Tintlore
{
struct ParseContext;
}

struct TintloreVector
{
    float m_Values[4];
};
}

%code provides {
int tintlore_next_token(TINTLORE_STYPE* value, Tintlore::ParseContext* context);
int tintlore_scan(TINTLORE_STYPE* value, void* scanner);
}

%code {
#include <memory>

#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ShaderKeywords.h"
#include "External/tintlore/Library/ShaderParser.h"
#include "External/tintlore/Library/ShaderParserLocal.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace Tintlore;

namespace
{
int tintlore_lex(TINTLORE_STYPE* value, ParseContext* context)
{
    return tintlore_next_token(value, context);
}

void tintlore_error(ParseContext* context, const char* message)
{
    context->ReportParseError(message);
}

// Takes over a string value of the scanner.
std::string Take(std::string* value)
{
    std::unique_ptr<std::string> owned(value);
    return std::move(*owned);
}

int PropertyOf(std::string* name)
{
    return Property(Take(name).c_str());
}

int TagIDOf(std::string* text)
{
    return GetShaderTagID(Take(text));
}

// A tag the target already has keeps its value: the enclosing block's tags win.
void MergeTags(TagMap& target, const TagMap& tags)
{
    for (const TagMap::value_type& tag : tags)
        target.insert(tag);
}

void AddProperty(ParseContext* context, std::string* name, std::string* description, int kind,
                 const float (&values)[4])
{
    ParserProperty property;
    property.m_Name = Take(name);
    property.m_Description = Take(description);
    property.m_Kind = kind;
    for (int i = 0; i < 4; ++i)
        property.m_Values[i] = values[i];
    context->m_Shader->m_Properties.push_back(std::move(property));
}

uint32_t Combiner(int first, int operation, int second)
{
    return static_cast<uint32_t>(first) << 16 | static_cast<uint32_t>(operation) << 8 |
           static_cast<uint32_t>(second);
}

void BeginPass(ParseContext* context)
{
    context->PushState();
    for (std::unique_ptr<ParserSubProgramList>& slot : context->m_ProgramSlots)
        slot.reset();
    context->m_Stages.clear();
}

void EndPass(ParseContext* context)
{
    std::unique_ptr<ParserPass> pass(new ParserPass);
    pass->m_State = context->Top();
    pass->m_Stages = std::move(context->m_Stages);
    context->m_Stages.clear();
    for (int i = 0; i < kProgramSlotCount; ++i)
        pass->m_Programs[i] = std::move(context->m_ProgramSlots[i]);
    context->m_SubShader->m_Passes.push_back(std::move(pass));
    context->PopState();
}

void EndProgram(ParseContext* context, std::string* type)
{
    const std::string programType = Take(type);
    std::unique_ptr<ParserSubProgramList> list = std::move(context->m_ProgramList);
    int slot;
    if (programType == "vp")
        slot = kProgramSlotVertex;
    else if (programType == "fp")
        slot = kProgramSlotFragment;
    else
    {
        context->AddMessage("Shader program had errors", false);
        return;
    }
    if (context->m_ProgramSlots[slot])
        context->AddMessage(FormatString("Shader program of type '%s' already exists", programType.c_str()),
                            false);
    context->m_ProgramSlots[slot] = std::move(list);
}

void BeginSubProgram(ParseContext* context, std::string* header)
{
    std::unique_ptr<std::string> owned(header);
    const bool skip = owned && ShouldSkipSubProgram(context->m_RendererKind, owned->c_str());
    context->m_SubProgram.reset(skip ? nullptr : new ParserSubProgram);
}

void EndSubProgram(ParseContext* context)
{
    if (context->m_SubProgram)
        context->m_ProgramList->push_back(std::move(*context->m_SubProgram));
    context->m_SubProgram.reset();
}

// Float, Vector and Matrix parameters go to the last constant buffer once there is one.
void AddValueParam(ParseContext* context, float index, std::string* name, int dimension)
{
    std::unique_ptr<std::string> owned(name);
    ParserSubProgram* program = context->m_SubProgram.get();
    if (!program)
        return;
    std::vector<ParserValueParam>& params = program->m_ConstBuffers.empty()
                                                ? program->m_ValueParams
                                                : program->m_ConstBuffers.back().m_ValueParams;
    params.push_back(ParserValueParam{std::move(*owned), TruncateToInt(index), dimension});
}

void AddMatrixParam(ParseContext* context, float index, std::string* name, float rows)
{
    std::unique_ptr<std::string> owned(name);
    ParserSubProgram* program = context->m_SubProgram.get();
    if (!program)
        return;
    std::vector<ParserMatrixParam>& params = program->m_ConstBuffers.empty()
                                                 ? program->m_MatrixParams
                                                 : program->m_ConstBuffers.back().m_MatrixParams;
    params.push_back(ParserMatrixParam{std::move(*owned), TruncateToInt(index), TruncateToInt(rows)});
}

void AddTextureParam(ParseContext* context, int index, std::string* name, int dimension)
{
    std::unique_ptr<std::string> owned(name);
    if (ParserSubProgram* program = context->m_SubProgram.get())
        program->m_TextureParams.push_back(ParserTextureParam{std::move(*owned), index, dimension});
}
} // namespace
}

%define api.pure full
%define api.prefix {tintlore_}
%define api.token.prefix {TOK_}
%parse-param {Tintlore::ParseContext* context}
%lex-param {Tintlore::ParseContext* context}
%token-table
%expect 0

%union {
    std::string* str;
    float num;
    int ival;
    unsigned int bits;
    FloatOrProperty value;
    ColorOrProperty color;
    TintloreVector vector;
}

%token SHADER SUBSHADER CATEGORY PROPERTIES PASS GRABPASS USEPASS NAME TAGS LOD FALLBACK DEPENDENCY
%token PROGRAM SUBPROGRAM RANGE FLOAT VECTOR MATRIX KEYWORDS CONSTBUFFER BINDCB BIND BINDCHANNELS
%token ON OFF CULL ZWRITE LIGHTING SEPARATESPECULAR ALPHATOMASK ZTEST ALPHATEST BLEND COLORMASK OFFSET
%token FOG MODE DENSITY MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION SHININESS COLORMATERIAL COLOR
%token SETTEXTURE CONSTANTCOLOR COMBINE ONE DOUBLE QUAD LERP DOT3 DOT3RGBA LIGHTMAPMODE TEXGEN
%token <str> IDENTIFIER STRING BRACKETNAME
%token <num> NUMBER
%token <ival> COMPAREFUNC COLORMASKVALUE CULLMODE BLENDFACTOR FOGMODE COMBINESOURCE TEXTUREDIM TEXGENMODE
%token <ival> CHANNEL COLORMATERIALMODE

%type <value> value
%type <color> colour
%type <vector> vector
%type <ival> switch operand scale
%type <bits> combiner combine_expression keyword_list

%destructor { delete $$; } <str>

%%

shader
    : SHADER STRING
        {
            context->m_Shader->m_Name = Take($2);
            $2 = nullptr; // consumed: the error cleanup must not free it again
            SetCurrentShaderName(context->m_Shader->m_Name);
        }
      '{' properties_opt shader_items '}'
    ;

properties_opt
    : %empty
    | PROPERTIES '{' properties '}'
    ;

properties
    : %empty
    | properties property
    ;

property
    : IDENTIFIER '(' STRING ',' COLOR ')' '=' vector
        { AddProperty(context, $1, $3, kParserPropColor, $8.m_Values); }
    | IDENTIFIER '(' STRING ',' FLOAT ')' '=' vector
        { AddProperty(context, $1, $3, kParserPropVector, $8.m_Values); }
    | IDENTIFIER '(' STRING ',' VECTOR ')' '=' vector
        { AddProperty(context, $1, $3, kParserPropVector, $8.m_Values); }
    | IDENTIFIER '(' STRING ',' FLOAT ')' '=' NUMBER
        { AddProperty(context, $1, $3, kParserPropFloat, {$8, 0, 0, 0}); }
    | IDENTIFIER '(' STRING ',' RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        { AddProperty(context, $1, $3, kParserPropRange, {$13, $7, $9, 0}); }
    | IDENTIFIER '(' STRING ',' TEXTUREDIM ')' '=' STRING texture_block_opt
        {
            AddProperty(context, $1, $3, kParserPropTexture, {0, 0, 0, 0});
            ParserTexEnv& texEnv = context->m_Shader->m_Properties.back().m_TexEnv;
            texEnv = std::move(context->m_TexEnv);
            texEnv.m_DefaultTexture = Take($8);
            texEnv.m_Dimension = $5;
            context->m_TexEnv = ParserTexEnv();
        }
    ;

vector
    : '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')'   { $$ = TintloreVector{{$2, $4, $6, $8}}; }
    | '(' NUMBER ',' NUMBER ',' NUMBER ')'              { $$ = TintloreVector{{$2, $4, $6, 1}}; }
    ;

texture_block_opt
    : %empty
    | '{' texture_options '}'
    ;

texture_options
    : %empty
    | texture_options texture_option
    ;

/* The dimension always comes from the property's kind word. */
texture_option
    : TEXGEN TEXGENMODE         { context->m_TexEnv.m_TexGen = $2; }
    | MATRIX BRACKETNAME        { context->m_TexEnv.m_MatrixName = Take($2); }
    | LIGHTMAPMODE
    | TEXTUREDIM
    ;

shader_items
    : %empty
    | shader_items shader_item
    ;

shader_item
    : category
    | subshader
    | fallback
    | dependency
    ;

category
    : CATEGORY '{' { context->PushState(); } state_commands shader_items '}'
        { context->PopState(); }
    ;

subshader
    : SUBSHADER '{'
        {
            context->PushState();
            context->m_SubShader.reset(new ParserSubShader);
        }
      passes '}'
        {
            std::unique_ptr<ParserSubShader> subShader = std::move(context->m_SubShader);
            subShader->m_Tags = context->Top().m_Tags;
            subShader->m_LOD = context->Top().m_LOD;
            context->m_Shader->m_SubShaders.push_back(std::move(subShader));
            context->PopState();
        }
    ;

passes
    : state_commands pass
    | passes state_commands pass
    ;

fallback
    : FALLBACK STRING                   { context->m_Shader->m_FallbackName = Take($2); }
    | FALLBACK STRING ',' NUMBER        { context->m_Shader->m_FallbackName = Take($2); }
    | FALLBACK OFF                      { context->m_Shader->m_FallbackOff = true; }
    ;

dependency
    : DEPENDENCY STRING '=' STRING
        { context->m_Shader->m_Dependencies.emplace_back(Take($2), Take($4)); }
    ;

pass
    : PASS '{' { BeginPass(context); } state_commands texture_stages '}'
        { EndPass(context); }
    | GRABPASS '{' { context->m_GrabPass.reset(new ParserGrabPass); } grab_items '}'
        { context->m_SubShader->m_Passes.push_back(std::move(context->m_GrabPass)); }
    | USEPASS STRING
        {
            std::unique_ptr<ParserUsePass> usePass(new ParserUsePass);
            usePass->m_Name = Take($2);
            context->m_SubShader->m_Passes.push_back(std::move(usePass));
        }
    ;

grab_items
    : %empty
    | grab_items grab_item
    ;

grab_item
    : tags_block                { MergeTags(context->m_GrabPass->m_Tags, context->m_Tags); }
    | NAME STRING               { context->m_GrabPass->m_Name = ToUpperString(Take($2)); }
    | STRING                    { context->m_GrabPass->m_TextureName = Take($1); }
    ;

/* Leaves the pairs in context->m_Tags; a later pair for a tag replaces an earlier one. */
tags_block
    : TAGS '{' { context->m_Tags.clear(); } tag_pairs '}'
    ;

tag_pairs
    : %empty
    | tag_pairs tag_pair
    ;

tag_pair
    : IDENTIFIER '=' IDENTIFIER { int tag = TagIDOf($1); context->m_Tags[tag] = TagIDOf($3); }
    | STRING '=' STRING         { int tag = TagIDOf($1); context->m_Tags[tag] = TagIDOf($3); }
    ;

state_commands
    : %empty
    | state_commands state_command
    ;

state_command
    : LOD NUMBER                { context->Top().m_LOD = TruncateToInt($2); }
    | NAME STRING               { context->Top().m_Name = ToUpperString(Take($2)); }
    | tags_block                { MergeTags(context->Top().m_Tags, context->m_Tags); }
    | BINDCHANNELS '{' { context->m_Bindings = ChannelAssigns(); } channel_bindings '}'
        { context->Top().m_Channels.MergeFrom(context->m_Bindings); }
    | MATERIAL '{' material_entries '}'
    | FOG '{' fog_entries '}'
    | COLOR colour              { context->Top().m_Color = $2; }
    | LIGHTING switch           { context->Top().m_Lighting = $2; }
    | ZWRITE switch             { context->Top().m_DepthWrite = $2; }
    | ALPHATOMASK switch        { context->Top().m_AlphaToMask = $2; }
    | SEPARATESPECULAR switch   { context->Top().m_SeparateSpecular = $2; }
    | ZTEST COMPAREFUNC         { context->Top().m_DepthCompare = $2; }
    | ZTEST OFF                 { context->Top().m_DepthCompare = 0; }
    | ALPHATEST COMPAREFUNC value
        {
            context->Top().m_AlphaCompare = $2;
            context->Top().m_AlphaRef = $3;
        }
    | ALPHATEST OFF             { context->Top().m_AlphaCompare = 0; }
    | COLORMATERIAL COLORMATERIALMODE { context->Top().m_ColorMaterial = $2; }
    | COLORMASK COLORMASKVALUE  { context->Top().m_ColorWriteMask = $2; }
    | CULL CULLMODE             { context->Top().m_CullMode = $2; }
    | CULL OFF                  { context->Top().m_CullMode = 0; }
    | BLEND BLENDFACTOR BLENDFACTOR ',' BLENDFACTOR BLENDFACTOR
        {
            ParserShaderState& state = context->Top();
            state.m_SrcBlend = $2;
            state.m_DstBlend = $3;
            state.m_SrcBlendAlpha = $5;
            state.m_DstBlendAlpha = $6;
        }
    | BLEND BLENDFACTOR BLENDFACTOR
        {
            ParserShaderState& state = context->Top();
            state.m_SrcBlend = state.m_SrcBlendAlpha = $2;
            state.m_DstBlend = state.m_DstBlendAlpha = $3;
        }
    | BLEND OFF
        {
            ParserShaderState& state = context->Top();
            state.m_SrcBlend = state.m_SrcBlendAlpha = 1;
            state.m_DstBlend = state.m_DstBlendAlpha = 0;
        }
    | OFFSET NUMBER ',' NUMBER
        {
            context->Top().m_OffsetFactor = $2;
            context->Top().m_OffsetUnits = $4;
        }
    | PROGRAM STRING '{' { context->m_ProgramList.reset(new ParserSubProgramList); } program_list '}'
        { EndProgram(context, $2); }
    ;

switch
    : ON                        { $$ = 1; }
    | OFF                       { $$ = 0; }
    ;

value
    : NUMBER                    { $$ = FloatOrProperty::Constant($1); }
    | BRACKETNAME               { $$ = FloatOrProperty::Property(PropertyOf($1)); }
    ;

colour
    : '(' value ',' value ',' value ',' value ')'   { $$ = ColorOrProperty{{$2, $4, $6, $8}, -1}; }
    | '(' value ',' value ',' value ')'
        { $$ = ColorOrProperty{{$2, $4, $6, FloatOrProperty::Constant(1)}, -1}; }
    | BRACKETNAME               { $$ = ColorOrProperty::Property(PropertyOf($1)); }
    ;

material_entries
    : %empty
    | material_entries material_entry
    ;

material_entry
    : AMBIENT colour            { context->Top().m_Ambient = $2; }
    | DIFFUSE colour            { context->Top().m_Diffuse = $2; }
    | SPECULAR colour           { context->Top().m_Specular = $2; }
    | EMISSION colour           { context->Top().m_Emission = $2; }
    | SHININESS value           { context->Top().m_Shininess = $2; }
    ;

fog_entries
    : %empty
    | fog_entries fog_entry
    ;

fog_entry
    : COLOR colour              { context->Top().m_FogColor = $2; }
    | MODE FOGMODE              { context->Top().m_FogMode = $2; }
    | DENSITY value             { context->Top().m_FogDensity = $2; }
    | RANGE value ',' value
        {
            context->Top().m_FogStart = $2;
            context->Top().m_FogEnd = $4;
        }
    ;

channel_bindings
    : channel_binding
    | channel_bindings channel_binding
    ;

channel_binding
    : BIND STRING ',' CHANNEL
        {
            const int source = GetShaderChannelFromName(Take($2).c_str());
            if (IsChannelBindingValid(source, $4, *context->m_Errors))
                context->m_Bindings.Bind(source, $4);
        }
    ;

texture_stages
    : %empty
    | texture_stages texture_stage
    ;

texture_stage
    : SETTEXTURE BRACKETNAME
        {
            context->m_Stage = ParserTextureStage();
            context->m_Stage.m_TextureName = PropertyOf($2);
            $2 = nullptr;
        }
      stage_block_opt
        { context->m_Stages.push_back(context->m_Stage); }
    ;

stage_block_opt
    : %empty
    | '{' stage_entries '}'
    ;

stage_entries
    : %empty
    | stage_entries stage_entry
    ;

stage_entry
    : CONSTANTCOLOR colour
        {
            context->m_Stage.m_ConstantColor = $2;
            context->m_Stage.m_HasConstantColor = true;
        }
    | COMBINE combiner
        { context->m_Stage.m_ColorCombiner = context->m_Stage.m_AlphaCombiner = $2; }
    | COMBINE combiner ',' combiner
        {
            context->m_Stage.m_ColorCombiner = $2;
            context->m_Stage.m_AlphaCombiner = $4 | kCombinerAlphaBits;
        }
    | MATRIX BRACKETNAME        { context->m_Stage.m_MatrixName = PropertyOf($2); }
    ;

combiner
    : combine_expression scale  { $$ = $1 | static_cast<uint32_t>($2) << 24; }
    ;

scale
    : %empty                    { $$ = 1; }
    | DOUBLE                    { $$ = 2; }
    | QUAD                      { $$ = 4; }
    ;

operand
    : COMBINESOURCE             { $$ = $1; }
    | ONE '-' COMBINESOURCE     { $$ = $3 | kCombinerOneMinus; }
    ;

/* "+-" is "+" and "-" as two tokens. */
combine_expression
    : operand                                   { $$ = Combiner($1, 0, 0); }
    | operand '+' operand                       { $$ = Combiner($1, kCombinerOpAdd, $3); }
    | operand '+' '-' operand                   { $$ = Combiner($1, kCombinerOpAddSigned, $4); }
    | operand '-' operand                       { $$ = Combiner($1, kCombinerOpSubtract, $3); }
    | operand DOT3 operand                      { $$ = Combiner($1, kCombinerOpDot3, $3); }
    | operand DOT3RGBA operand                  { $$ = Combiner($1, kCombinerOpDot3RGBA, $3); }
    | operand LERP '(' COMBINESOURCE ')' operand { $$ = Combiner($1, kCombinerOpLerp + $4, $6); }
    | operand '*' operand                       { $$ = Combiner($1, kCombinerOpMultiply, $3); }
    | operand '*' operand '+' operand           { $$ = Combiner($1, kCombinerOpMulAdd + $3, $5); }
    | operand '*' operand '+' '-' operand       { $$ = Combiner($1, kCombinerOpMulAddSigned + $3, $6); }
    | operand '*' operand '-' operand           { $$ = Combiner($1, kCombinerOpMulSubtract + $3, $5); }
    ;

program_list
    : %empty
    | program_list subprogram
    ;

/* A SubProgram whose header names another renderer is read and dropped. */
subprogram
    : SUBPROGRAM STRING '{' { BeginSubProgram(context, $2); $2 = nullptr; } program_entries '}'
        { EndSubProgram(context); }
    | SUBPROGRAM '{' { BeginSubProgram(context, nullptr); } program_entries '}'
        { EndSubProgram(context); }
    ;

program_entries
    : %empty
    | program_entries program_entry
    ;

program_entry
    : STRING
        {
            std::string text = Take($1);
            if (context->m_SubProgram)
                context->m_SubProgram->m_ProgramText = std::move(text);
        }
    | BIND STRING CHANNEL
        {
            const int source = GetShaderChannelFromName(Take($2).c_str());
            if (context->m_SubProgram)
                context->m_SubProgram->m_Channels.Bind(source, $3);
        }
    | FLOAT NUMBER BRACKETNAME              { AddValueParam(context, $2, $3, 1); }
    | VECTOR NUMBER BRACKETNAME             { AddValueParam(context, $2, $3, 4); }
    | MATRIX NUMBER BRACKETNAME             { AddMatrixParam(context, $2, $3, 4); }
    | MATRIX NUMBER BRACKETNAME NUMBER      { AddMatrixParam(context, $2, $3, $4); }
    | SETTEXTURE NUMBER BRACKETNAME TEXTUREDIM
        { AddTextureParam(context, TruncateToInt($2), $3, $4); }
    | SETTEXTURE BRACKETNAME TEXTUREDIM
        {
            const int index = context->m_SubProgram
                                  ? static_cast<int>(context->m_SubProgram->m_TextureParams.size())
                                  : 0;
            AddTextureParam(context, index, $2, $3);
        }
    | KEYWORDS '{' keyword_list '}'
        {
            if (context->m_SubProgram)
                context->m_SubProgram->m_KeywordMask = $3;
        }
    | CONSTBUFFER STRING NUMBER
        {
            std::string name = Take($2);
            if (context->m_SubProgram)
            {
                ParserConstBuffer buffer;
                buffer.m_Name = std::move(name);
                buffer.m_Size = TruncateToInt($3);
                context->m_SubProgram->m_ConstBuffers.push_back(std::move(buffer));
            }
        }
    | BINDCB STRING NUMBER
        {
            std::string name = Take($2);
            if (context->m_SubProgram)
                context->m_SubProgram->m_BufferBindings.push_back(
                    ParserBufferBinding{std::move(name), TruncateToInt($3)});
        }
    ;

/* Keyword numbers of 32 and above add nothing to the mask. */
keyword_list
    : %empty                    { $$ = 0; }
    | keyword_list STRING
        {
            const std::string name = Take($2);
            const int index = context->m_SubProgram ? ShaderKeywordIndex(name) : 32;
            $$ = index < 32 ? $1 | 1u << index : $1;
        }
    ;

%%

namespace Tintlore
{
int RunShaderGrammar(ParseContext& context)
{
    return yyparse(&context);
}

const char* GetShaderTokenName(int kind)
{
    if (kind <= 0)
        return yytname[YYSYMBOL_YYEOF];
    const int symbol = YYTRANSLATE(kind);
    if (symbol == YYSYMBOL_YYUNDEF && kind < 128)
    {
        // Characters the grammar never takes ("[" among them) have no symbol of their own.
        static char names[128][4];
        char* name = names[kind];
        name[0] = '\'';
        name[1] = static_cast<char>(kind);
        name[2] = '\'';
        return name;
    }
    return yytname[symbol];
}
} // namespace Tintlore
