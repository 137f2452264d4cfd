// The fixed texts the 2D framework shares with the scene data and the screens.
public static class FrameworkNames
{
    // The tag every sprite button's object carries; the scene's tag list must hold it.
    public const string ButtonTag = "SpriteButton";
    // The scene's central object: it carries the pointer state, and the game
    // controller's object is found under the same name.
    public const string CentralObject = "GameCore";

    // Shaders of the batch kinds, found by name in the shader name map.
    public const string SpriteShader = "Sprites/Tinted";        // kinds 0 and 1, also the bitmap text
    public const string AdditiveSpriteShader = "Sprites/Additive"; // kind 2
    public const string MultiplySpriteShader = "Sprites/Multiply"; // kind 3

    // Added to a batch's name to name its mesh.
    public const string MeshSuffix = " mesh";
    // The material colour that SpriteBatch.SetColor sets.
    public const string ColorProperty = "_Color";

    // Bitmap text: the shader of a text's own material, the line break that
    // wrapping inserts (the character lines are split at), the word separator,
    // and the message for a character an outline set lacks.
    public const string TextShaderName = SpriteShader;
    public const string LineBreakText = "|";
    public const string WordSeparatorText = " ";
    public const string MissingGlyphText = "Glyph not in set: ";
    // Font descriptions: the tag of a glyph line, and what is logged when a
    // text has no description.
    public const string GlyphTag = "<glyphline";
    public const string MissingDescriptionText = "The font description is missing.";
}
