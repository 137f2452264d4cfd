#pragma once
// The texts of the Twitter log-in and posts: finding the PIN on Twitter's
// page, checking it, and composing a status update with the publisher's
// hashtag within Twitter's limit. Lengths count UTF-16 units, as the
// platform's strings do; texts are UTF-8.
#include <optional>
#include <string>
#include <vector>

// The first run of exactly seven ASCII digits followed by a byte that is not
// a digit (a run at the very end does not count); nothing for an empty text.
std::optional<std::string> QVLocateTwitterPin(const std::string& pageText);
// Seven characters, all decimal digits.
bool QVValidateTwitterPin(const std::optional<std::string>& pin);

// The empty string when length < 4, else the first length - 3 characters and "...".
std::string QVTwitterTrimMessage(const std::string& text, int length);
// The status to post for a text, a link and a tag text ("" for none); empty
// when nothing is to be posted.
std::string QVTwitterComposeStatus(const std::string& text, const std::string& link, const std::string& tags);
// The tag text of a list: " #" and the tag for each, in order.
std::string QVTwitterTagText(const std::vector<std::string>& tags);

extern const char* const kQVTwitterHashtag;
