// --data-urlencode pieces and -G: data sent percent-encoded, or in the URL's query.
#pragma once

#include <string>

// curl's percent-encoding of form data: letters, digits and "-._~" stay, a space becomes '+',
// every other byte %XX.
std::string FormEncoded(const std::string& bytes);

// A --data-urlencode piece as it is sent: "content", "=content", "name=content", "@file" or
// "name@file", the content (or the file's bytes, read by readFile) encoded, the name not.
std::string UrlEncodedPiece(const std::string& text,
                            std::string (*readFile)(const std::string& path));

// -G: the URL with data appended to its query ('?' or '&' before it); the appended escapes get
// lowercase digits, as curl's URL parser writes them. The URL alone for empty data.
std::string WithQuery(const std::string& url, const std::string& data);
