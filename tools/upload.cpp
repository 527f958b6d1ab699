#include "upload.h"

#include <algorithm>

#include "url_encoded_data.h"

std::string UploadUrl(const std::string& url, const std::string& file) {
  if (file == "-") return url;
  const size_t scheme = url.find("://");
  const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t pathEnd = std::min(url.find_first_of("?#", authority), url.size());
  const size_t pathStart = std::min(url.find('/', authority), pathEnd);
  const std::string path = url.substr(pathStart, pathEnd - pathStart);
  if (!path.empty() && path.back() != '/') return url;
  const std::string name = FormEncoded(file.substr(file.rfind('/') + 1));
  return url.substr(0, pathEnd) + (path.empty() ? "/" : "") + name + url.substr(pathEnd);
}
