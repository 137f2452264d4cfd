// The bridge's JSON reader and writer.
using System;
using System.Collections;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class JsonCases
    {
        [Case]
        static void ReaderTable()
        {
            // text, the value as BridgeFixture.Show gives it, the success flag
            object[,] cases = {
                {"[1, 2.5, -3e2]", "[d:1,d:2.5,d:-300]", true},
                {"{\"a\":1,\"a\":2}", "{a:d:2}", true},
                {"[1 2]", "[d:1,d:2]", true},
                {"[1,2", "null", false},
                {"truex", "true", true},
                {"false", "false", true},
                {"nul", "null", false},
                {"1.2.3", "d:0", false},
                {" -0.5e1 ]", "d:-5", true},
                {"\"\\u0041\"", "\"A\"", true},
                {"\"a\\qb\"", "\"ab\"", true},
                {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\"\\/\b\f\n\r\t\"", true},
                {"\"\\u41\"", "null", false},
                {"\"\\u00zz\"", "\"\"", false},
                {"\"ab", "null", false},
                {"\"ab\\", "null", false},
                {"{,\"a\":1,,\"b\":[true,false,null],}", "{a:d:1,b:[true,false,null]}", true},
                {"{\"a\":1 \"b\":{\"c\":[]}}", "{a:d:1,b:{c:[]}}", true},
                {"{\"a\" 1}", "null", false},
                {"{\"a\":}", "null", false},
                {"[1,]x", "[d:1]", true},
                {"", "null", false},
                {"+1", "null", false},
                {"]", "null", false},
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                string text = (string)cases[i, 0];
                bool success;
                object value = AmbrelBridgeJson.Decode(text, out success);
                Check.Equal((string)cases[i, 1], BridgeFixture.Show(value), "value of " + text);
                Check.Equal((bool)cases[i, 2], success, "success of " + text);
                Check.Equal(BridgeFixture.Show(value), BridgeFixture.Show(AmbrelBridgeJson.Decode(text)), "flagless " + text);
            }
            Check.True(AmbrelBridgeJson.Decode(null) == null, "null text");
        }

        [Case]
        static void EscapedSurrogatePairsMakeOneCharacter()
        {
            string[,] cases = {
                {"\"\\ud83d\\ude00\"", char.ConvertFromUtf32(0x1F600)},
                {"\"\\ud83dx\"", "\ud83dx"},
                {"\"\\ude00\"", "\ude00"},
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
                Check.Equal(cases[i, 1], (string)AmbrelBridgeJson.Decode(cases[i, 0]), "decoding " + cases[i, 0]);
            Check.Equal(0x1F600, char.ConvertToUtf32((string)AmbrelBridgeJson.Decode("\"\\uD83D\\uDE00\""), 0),
                        "upper-case digits");
        }

        [Case]
        static void WriterTable()
        {
            Hashtable id = new Hashtable();
            id["id"] = 3;
            object[,] cases = {
                {new ArrayList {"a", "b"}, "[\"a\", \"b\"]"},
                {id, "{\"id\":3}"},
                {AmbrelBridgeJson.Decode("{\"id\": 3}"), "{\"id\":3}"},
                {"\u00e9", "\"\\u00e9\""},
                {"/", "\"/\""},
                {"\"\\\b\f\n\r\t\u0001\u007f~", "\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u007f~\""},
                {new ArrayList {true, false, null, 1.5, -2L}, "[true, false, null, 1.5, -2]"},
                {0.1 + 0.2, "0.30000000000000004"},
                {new ArrayList(), "[]"},
                {new Hashtable(), "{}"},
                {new ArrayList {new object()}, null},
                {new ArrayList {AmbrelBridgeOrientation.Portrait}, null},
                {new object(), null},
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
                Check.Equal((string)cases[i, 1], AmbrelBridgeJson.Encode(cases[i, 0]), "encoding case " + i);
            Check.Equal("null", AmbrelBridgeJson.Encode(null), "null");
        }

        [Case]
        static void WrittenTextReadsBack()
        {
            string text = "{\"k\":[\"x\\\\y\", 2.25, {\"n\":null}, \"\u00e9\u4e2d\"]}";
            object value = AmbrelBridgeJson.Decode(text);
            Check.Equal(BridgeFixture.Show(value), BridgeFixture.Show(AmbrelBridgeJson.Decode(AmbrelBridgeJson.Encode(value))),
                        "round trip");
        }
    }
}
