// Move-only owners of libcurl resources. Each releases its resource exactly once; a moved-from
// owner holds nothing. Used on the engine thread only.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace wininet {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// A header list that grows by Append; curl_slist_append returns a new head (or nullptr when out
// of memory, leaving the old list intact).
class Slist {
 public:
  bool Append(const char* line) {
    curl_slist* head = curl_slist_append(list_.get(), line);
    if (head == nullptr) return false;
    list_.release();
    list_.reset(head);
    return true;
  }
  curl_slist* get() const { return list_.get(); }
  void Clear() { list_.reset(); }

 private:
  std::unique_ptr<curl_slist, SlistDeleter> list_;
};

// A string that libcurl allocated (curl_url_get): freed with curl_free.
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

}  // namespace wininet
