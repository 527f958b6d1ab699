/*
 * Turns the command line's form texts into the bytes of one multipart body. ParseFormField reads a
 * text into a TFormField with TakeValue, which moves a shared position from one ';' to the next.
 * BuildFormBody parses each text, has Part write it as header lines, a blank line and the content,
 * and adds the closing boundary. Files are read in Part, so parsing alone opens none.
 */
#include "form_data.h"

#include <strings.h>

#include <cstdio>
#include <random>

namespace {

// The value up to the first ';' outside double quotes, the quotes and backslashes taken off.
std::string TakeValue(const std::string& text, size_t& at) {
  std::string value;
  // On return at stands on the ';' that ends the value, or is npos at the end of the text;
  // ParseFormField's loop relies on both. From the start of "a;b";type=x the value is a;b and at
  // is 5.
  if (at < text.size() && text[at] == '"') {
    for (++at; at < text.size() && text[at] != '"'; ++at) {
      if (text[at] == '\\' && at + 1 < text.size()) ++at;
      value += text[at];
    }
    // Whatever stands between the closing quote and the next ';' is skipped; a quote that is never
    // closed takes the rest of the text.
    at = text.find(';', at);
  } else {
    const size_t end = text.find(';', at);
    value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end;
  }
  return value;
}

// The content types curl guesses from a file name's extension.
std::string GuessedType(const std::string& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".gif", "image/gif"},      {".jpg", "image/jpeg"},    {".jpeg", "image/jpeg"},
      {".png", "image/png"},      {".svg", "image/svg+xml"}, {".txt", "text/plain"},
      {".htm", "text/html"},      {".html", "text/html"},    {".pdf", "application/pdf"},
      {".xml", "application/xml"}};
  for (const auto& [extension, type] : kTypes) {
    const size_t length = std::char_traits<char>::length(extension);
    // The name must be longer than the extension: a.PNG is image/png, a file called just .png is
    // not.
    if (file.size() > length && strcasecmp(file.c_str() + file.size() - length, extension) == 0) {
      return type;
    }
  }
  return "application/octet-stream";
}

// Quotes and line breaks in a name, as curl escapes them.
std::string Escaped(const std::string& name) {
  std::string out;
  for (const char ch : name) {
    if (ch == '"') {
      out += "%22";
    } else if (ch == '\r') {
      out += "%0D";
    } else if (ch == '\n') {
      out += "%0A";
    } else {
      out += ch;
    }
  }
  return out;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Part(const TFormField& field) {
  std::string head = "Content-Disposition: form-data; name=\"" + Escaped(field.name) + "\"";
  std::string type = field.type;
  if (field.file) {
    const std::string sentName = field.fileName.value_or(BaseName(field.value));
    head += "; filename=\"" + Escaped(sentName) + "\"";
    // The guess goes by the name that is sent, not by the path: data.bin sent as a.txt gets
    // text/plain.
    if (type.empty()) type = GuessedType(sentName);
  } else if (field.fileName) {
    head += "; filename=\"" + Escaped(*field.fileName) + "\"";
  }
  head += "\r\n";
  if (!type.empty()) head += "Content-Type: " + type + "\r\n";
  const std::string content =
      field.file || field.fileText ? ReadWholeFile(field.value) : field.value;
  return head + "\r\n" + content + "\r\n";
}

}  // namespace

std::optional<TFormField> ParseFormField(const std::string& text) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  TFormField field;
  field.name = text.substr(0, equals);
  size_t at = equals + 1;
  // Only a mark right after the '=' counts, so a quoted "@x" stays plain text.
  if (at < text.size() && (text[at] == '@' || text[at] == '<')) {
    (text[at] == '@' ? field.file : field.fileText) = true;
    ++at;
  }
  field.value = TakeValue(text, at);
  while (at != std::string::npos) {
    ++at;  // past the ';'
    const size_t equalsAt = text.find('=', at);
    const std::string key =
        text.substr(at, equalsAt == std::string::npos ? std::string::npos : equalsAt - at);
    if (equalsAt == std::string::npos) break;
    at = equalsAt + 1;
    const std::string value = TakeValue(text, at);
    if (key == "type") {
      field.type = value;
    } else if (key == "filename") {
      field.fileName = value;
    }
  }
  return field;
}

TRequestBody BuildFormBody(const std::vector<std::string>& fields,
                           const std::vector<std::string>& headers, const std::string& boundary) {
  TRequestBody body;
  for (const std::string& text : fields) {
    if (const std::optional<TFormField> field = ParseFormField(text)) {
      body.bytes += "--" + boundary + "\r\n" + Part(*field);
    }
  }
  body.bytes += "--" + boundary + "--\r\n";
  if (!HasHeader(headers, "Content-Type")) {
    body.impliedHeaders.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
  }
  return body;
}

std::string NewFormBoundary() {
  std::random_device random;
  char digits[17];
  // Each draw is padded to eight digits, so the boundary has a fixed length and digits needs 17
  // characters with the closing null.
  std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
  return std::string(24, '-') + digits;
}
