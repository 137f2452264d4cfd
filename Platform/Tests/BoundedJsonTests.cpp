/*
 * Checks how nesting is counted, which depth is refused before parsing, and what reason a refused
 * text gives.
 */
#include "Platform/BoundedJson.h"

#include <gtest/gtest.h>

TEST(BoundedJson, DepthCountsContainersOutsideStrings)
{
    // The third text opens an object, an array, an object and an array inside one another, hence
    // 4.
    struct Case
    {
        const char* text;
        size_t depth;
    } cases[] = {
        {"5", 0},
        {"[]", 1},
        {"{\"a\":[1,{\"b\":[]}]}", 4},
        {"[\"[[[[\"]", 1},          // brackets inside a string
        {"[\"\\\"[[[\"]", 1},       // an escaped quote does not end the string
        {"]]]][", 1},                // stray closers never go below zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonNestingDepth(c.text), c.depth) << c.text;
}

TEST(BoundedJson, TextsDeeperThanTheLimitAreRefusedWithoutRecursing)
{
    // Far deeper than the stack would take, were it parsed.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // Starts as a number so that the null check below shows that a refusal resets it.
    nlohmann::json value = 1;
    std::string problem;
    EXPECT_FALSE(ParseBoundedJson(deep, value, problem));
    EXPECT_EQ(problem, "is nested deeper than 256 levels");
    EXPECT_TRUE(value.is_null());

    // 256 levels are still accepted; one more pair of brackets makes 257 and is refused.
    const std::string atLimit = std::string(256, '[') + std::string(256, ']');
    EXPECT_TRUE(ParseBoundedJson(atLimit, value, problem)) << problem;
    const std::string pastLimit = "[" + atLimit + "]";
    EXPECT_FALSE(ParseBoundedJson(pastLimit, value, problem));
}

TEST(BoundedJson, MalformedTextsGiveTheParsersReason)
{
    nlohmann::json value;
    std::string problem;
    // Only one level deep, so it passes the depth limit and fails in the parser.
    EXPECT_FALSE(ParseBoundedJson("{\"a\":", value, problem));
    EXPECT_NE(problem.find("parse error"), std::string::npos) << problem;
    EXPECT_TRUE(ParseBoundedJson("{\"a\":[1,2]}", value, problem));
    EXPECT_EQ(value["a"][1], 2);
}
