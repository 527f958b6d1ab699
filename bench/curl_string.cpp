// The in-memory peer of the component: libcurl appending a body into a std::string whose capacity
// is reserved from Content-Length. Usage: curl_string URL [CA file]. Exits 1 on a failure.
#include <curl/curl.h>

#include <cstdio>
#include <string>

namespace {

struct Body {
  CURL* curl;
  std::string bytes;
  bool reserved = false;
};

size_t Append(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  if (!body->reserved) {
    curl_off_t length = -1;
    curl_easy_getinfo(body->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) body->bytes.reserve(static_cast<size_t>(length));
    body->reserved = true;
  }
  body->bytes.append(data, size * count);
  return size * count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: curl_string URL [CA file]\n");
    return 1;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Body body{curl_easy_init(), {}};
  curl_easy_setopt(body.curl, CURLOPT_URL, argv[1]);
  if (argc > 2) curl_easy_setopt(body.curl, CURLOPT_CAINFO, argv[2]);
  curl_easy_setopt(body.curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(body.curl, CURLOPT_WRITEDATA, &body);
  const CURLcode code = curl_easy_perform(body.curl);
  curl_easy_cleanup(body.curl);
  if (code != CURLE_OK || body.bytes.empty()) {
    std::fprintf(stderr, "curl_string: %s\n", curl_easy_strerror(code));
    return 1;
  }
  return 0;
}
