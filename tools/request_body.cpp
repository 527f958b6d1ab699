/*
 * Joins the command line's data pieces, in order, into one request body and works out the header
 * lines that body calls for. PieceText turns each piece into text, reading files through ReadAll.
 * Depending on the piece's kind, a failed read is either noted in the body's unreadable list or
 * left to reach the caller as TReadError.
 */
#include "request_body.h"

#include <strings.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

#include "url_encoded_data.h"

namespace {

using TKind = TDataPart::TKind;

std::string ReadAll(const std::string& file) {
  if (file == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw TReadError{file};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw TReadError{file};
  return text;
}

std::string PieceText(const TDataPart& part, std::vector<std::string>& unreadable) {
  if (part.kind == TKind::UrlEncode) return UrlEncodedPiece(part.text, ReadAll);
  if (part.kind == TKind::Raw || part.text.empty() || part.text[0] != '@') return part.text;
  std::string text;
  try {
    text = ReadAll(part.text.substr(1));
  } catch (const TReadError& e) {
    unreadable.push_back(e.file);
  }
  // Only file contents lose their line breaks here; a Form piece given directly has already been
  // returned with its own.
  if (part.kind == TKind::Form)
    std::erase_if(text, [](char ch) { return ch == '\r' || ch == '\n'; });
  return text;
}

}  // namespace

std::string ReadWholeFile(const std::string& file) {
  return ReadAll(file);
}

bool HasHeader(const std::vector<std::string>& headers, const std::string& name) {
  return std::any_of(headers.begin(), headers.end(), [&name](const std::string& line) {
    // The size check keeps the index in range, and the colon test keeps Accept from matching a
    // line such as Accept-Encoding: gzip.
    return line.size() > name.size() && line[name.size()] == ':' &&
           strncasecmp(line.data(), name.data(), name.size()) == 0;
  });
}

std::optional<TRequestBody> BuildRequestBody(const std::vector<TDataPart>& parts,
                                             const std::vector<std::string>& headers) {
  if (parts.empty()) return std::nullopt;
  TRequestBody body;
  bool json = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    // JSON pieces follow each other directly; the others are joined like form fields.
    const bool joined =
        i > 0 && !(parts[i].kind == TKind::Json && parts[i - 1].kind == TKind::Json);
    // An empty piece still gets its separator: a=1, an unreadable file and b=2 give a=1&&b=2.
    if (joined) body.bytes += '&';
    body.bytes += PieceText(parts[i], body.unreadable);
    // One JSON piece anywhere makes the type of the whole body JSON.
    json = json || parts[i].kind == TKind::Json;
  }
  const std::string type = json ? "application/json" : "application/x-www-form-urlencoded";
  if (!HasHeader(headers, "Content-Type")) body.impliedHeaders.push_back("Content-Type: " + type);
  if (json && !HasHeader(headers, "Accept")) {
    body.impliedHeaders.emplace_back("Accept: application/json");
  }
  return body;
}
