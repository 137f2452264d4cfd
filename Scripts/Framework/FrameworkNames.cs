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

    // The object carrying the shared ramp updater that sprite animators use,
    // and the updater's component type name.
    public const string UpdaterObjectName = "RampClocks";
    public const string UpdaterComponentName = "RampUpdater";

    // The resource library: its object, its component type name, and the two
    // suffixes a texture's name may carry in the scene.
    public const string LibraryObjectName = "Library";
    public const string LibraryComponentName = "ResourceLibrary";
    public const string FirstTextureSuffix = "_hd";
    public const string SecondTextureSuffix = "_x";
    // The environment variable that, set to "1", has the library report its
    // gaps (ResourceLibrary.ReportGaps); otherwise it logs nothing of them.
    public const string LibraryGapsVariable = "ZORVA_LIBRARY_GAPS";
    // What the library logs then, once a name, of a request it has no entry for:
    // the prefix, then the list and the name ("TextureList \"name\"").
    public const string MissingLibraryEntryLogPrefix = "Resource library: no entry for ";
    // What it logs, once a name, of a request outside the names the game declares it asks for.
    public const string UndeclaredLibraryRequestLogPrefix = "Resource library: a request the game does not declare: ";

    // The frame-rate meter's text.
    public const string FrameRateFormat = "{0:F1} fps";

    // Player statistics: the surviving object, the scene's fresh copy, the
    // object whose camera the screens use (layer cameras become its children),
    // the layer cameras' name prefix and the preference key of the index of
    // named values.
    public const string StatsObjectName = "PlayerStats";
    public const string FreshStatsObjectName = "PlayerStatsFresh";
    public const string InterfaceRootName = "InterfaceRoot";
    public const string LayerCameraPrefix = "LayerCamera";
    public const string NamedValueIndexKey = "NamedValueIndex";
    public const string NamedValueSeparator = "|";

    // The level-name tables, one entry per group of six levels: world titles,
    // map names, and the path sets of each group's sixth level (the other
    // levels use the map's name as their path set).
    // The world titles are the regions' names as the map, the stage panel and
    // the service's boards show them.
    public static readonly string[] WorldTitles = { "Meadows", "Canyon", "Marsh", "Tundra", "Ruins", "Citadel" };
    public static readonly string[] MapNames = { "Meadow", "Canyon", "Marsh", "Tundra", "Ruins", "Citadel" };
    public static readonly string[] FinalPathSetNames = { "MeadowFinal", "CanyonFinal", "MarshFinal", "TundraFinal",
                                                          "RuinsFinal", "CitadelFinal" };

    // The picture query: the preference keys the native service watches and
    // answers (the same texts as the service's own), the three query texts,
    // the reply markers (a picture follows; the query is over; the picture is
    // withdrawn) and the first reply text before any reply.
    public const string ImageQueryKey = "ImageQuery";
    public const string ImageReplyKey = "ImageReply";
    public const string ImageQuery1 = "picture";
    public const string ImageQuery2 = "picture again";
    public const string ImageQuery3 = "picture withdrawn?";
    public const string ImageMarker = "IMG";
    public const string ImageDoneMarker = "END";
    public const string ImageWithdrawnMarker = "OFF";
    public const string ImageReplyDefault = "none";
}
