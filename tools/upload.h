// -T FILE: the file sent as the body of a PUT.
#pragma once

#include <string>

// The URL a file is uploaded to: one whose path is empty or ends with '/' gets the file's name
// (percent-encoded) appended, as curl does; "-" (standard input) adds nothing.
std::string UploadUrl(const std::string& url, const std::string& file);
