// Setting up: what the request needs from files and the terminal, and the component's properties.
#include "program.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "failure.h"

namespace {

// The remote name of -O: the last segment of the URL's path.
std::string RemoteName(const std::string& url) {
  const std::string path = SplitUrl(url).path;
  const std::string bare = path.substr(0, path.find('?'));
  const std::string name = bare.substr(bare.rfind('/') + 1);
  if (name.empty()) throw TEarlyExit{exit_status::WriteError, "no file name in the URL for -O"};
  return name;
}

}  // namespace

// -w @FILE reads the format from FILE ("@-" standard input) without its line breaks; one that
// cannot be read writes nothing, with a warning, as in curl.
std::string TProgram::ReadWriteOutFormat(const std::string& format) const {
  if (format.size() < 2 || format[0] != '@') return format;
  const std::string file = format.substr(1);
  std::ifstream in(file, std::ios::binary);
  std::istream& from = file == "-" ? std::cin : in;
  if (file != "-" && !in) {
    if (!Quiet()) std::cerr << "orvane: warning: cannot read -w file " << file << "\n";
    return "";
  }
  std::string text((std::istreambuf_iterator<char>(from)), std::istreambuf_iterator<char>());
  std::erase_if(text, [](char ch) { return ch == '\r' || ch == '\n'; });
  return text;
}

bool ShowsProgress(const TOptions& o) {
  const bool bodyOnTerminal = o.output.empty() && !o.remoteName && isatty(STDOUT_FILENO) == 1;
  return isatty(STDERR_FILENO) == 1 && !bodyOnTerminal && !o.silent && !o.verbose;
}

int TProgram::Run() {
  try {
    Prepare();
    c_ = new TOrvane(&form_);
    Configure();
    Listen();
    Send();
    return Conclude();
  } catch (const TEarlyExit& e) {
    Report(e.status, e.message);
    return e.status;
  }
}

// Reads what the request needs from files and the terminal, before anything is sent.
void TProgram::Prepare() {
  target_ = SplitUrl(url_);
  output_ = o_.remoteName && o_.output.empty() ? RemoteName(url_) : o_.output;
  try {
    userHeaders_ = ReadUserHeaders(o_.headers);
  } catch (const TReadError& e) {
    throw TEarlyExit{exit_status::ReadError, "cannot read header file " + e.file};
  }
  std::vector<std::string> mentioned = userHeaders_.lines;
  for (const std::string& name : userHeaders_.removed) mentioned.push_back(name + ":");
  body_ = BuildRequestBody(o_.data, mentioned);
  if (body_ && !Quiet()) {
    for (const std::string& file : body_->unreadable) {
      std::cerr << "orvane: warning: cannot read data file " << file << "; its piece is empty\n";
    }
  }
  try {
    if (o_.user) server_ = ResolveCredentials(*o_.user, "host");
    if (!server_) server_ = UrlCredentials(url_);
    if (!o_.proxyUser.empty()) proxy_ = ResolveCredentials(o_.proxyUser, "proxy");
  } catch (const TNoPassword& e) {
    throw TEarlyExit{exit_status::Usage,
                     "no password for user '" + e.user + "' and no terminal to ask on"};
  } catch (const TPromptInterrupted&) {
    throw TEarlyExit{exit_status::Interrupted, "interrupted at the password prompt"};
  }
  try {
    for (const std::string& cookie : o_.cookies) cookies_.Load(cookie);
  } catch (const TCookieFileError& e) {
    throw TEarlyExit{exit_status::ReadError, "cannot read cookie file " + e.file};
  }
  if (!o_.caFile.empty()) {
    if (access(o_.caFile.c_str(), R_OK) != 0) {
      throw TEarlyExit{exit_status::CaFileUnreadable, "cannot read CA file " + o_.caFile};
    }
    setenv("ORVANE_CA_FILE", o_.caFile.c_str(), 1);
  }
  if (o_.insecure) {
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    InternetSetOptionA(nullptr, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }
  writeOutFormat_ = ReadWriteOutFormat(o_.writeOut);
  headers_ = userHeaders_.lines;
  if (body_)
    headers_.insert(headers_.end(), body_->impliedHeaders.begin(), body_->impliedHeaders.end());
  if (o_.compressed) {
    // The internet layer asks for and decodes every coding curl knows, chains of them too.
    DWORD decode = TRUE;
    InternetSetOptionA(nullptr, INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode);
  }
  // "URL;auto" (curl's automatic Referer on redirects) sends URL; the redirects carry none.
  referer_ =
      o_.referer.ends_with(";auto") ? o_.referer.substr(0, o_.referer.size() - 5) : o_.referer;
  if (!referer_.empty() && !Mentions(userHeaders_, "Referer")) {
    headers_.push_back("Referer: " + referer_);
  }
  // curl sends Basic with the first request, unless another scheme is asked for.
  if (server_ && !o_.digest && !Mentions(userHeaders_, "Authorization")) {
    headers_.push_back(BasicAuthorization(*server_));
    basicUpFront_ = true;
  }
  hopUrls_ = {url_};
  const std::string cookie = cookies_.HeaderFor(CookieTarget(target_), std::time(nullptr));
  if (!cookie.empty() && !Mentions(userHeaders_, "Cookie")) headers_.push_back(cookie);
}

TCookieTarget TProgram::CookieTarget(const TUrlParts& url) const {
  for (const std::string& line : userHeaders_.lines) {
    if (strncasecmp(line.c_str(), "Host:", 5) != 0) continue;
    const size_t value = line.find_first_not_of(" \t", 5);
    if (value == std::string::npos) break;
    std::string host = Trimmed(line.substr(value));
    if (const size_t colon = host.rfind(':');
        colon != std::string::npos && host.find(']', colon) == std::string::npos) {
      host.resize(colon);
    }
    return {url.secure, host, url.path};
  }
  return {url.secure, url.host, url.path};
}

void TProgram::Configure() {
  try {
    c_->SetURL(url_);
  } catch (const Exception& e) {
    const bool scheme = e.Message() == "Invalid protocol";
    throw TEarlyExit{scheme ? exit_status::UnsupportedScheme : exit_status::BadUrl,
                     (scheme ? "unsupported URL scheme: " : "malformed URL: ") + MaskUrl(url_)};
  }
  c_->SetRaiseExceptions(false);
  c_->SetDefaultUi(false);
  // A refused authentication ends at once; a proxy's 407 gets one resend with -U (Listen).
  c_->SetAuthRetries(0);
  const bool agentRemoved = Mentions(userHeaders_, "User-Agent") && o_.userAgent.empty();
  c_->SetUserAgent(agentRemoved           ? ""
                   : o_.userAgent.empty() ? "orvane/" ORVANE_VERSION
                                          : o_.userAgent);
  const std::string method = !o_.method.empty() ? o_.method
                             : o_.head          ? "HEAD"
                             : body_            ? "POST"
                                                : "GET";
  c_->SetMethod(method);
  for (const std::string& line : headers_) c_->RequestHeaders()->Add(line);
  for (const std::string& type : o_.acceptTypes) c_->AcceptTypes()->Add(type);
  // curl's default Accept, unless the lines give one or take it away.
  if (o_.acceptTypes.empty() && !HasHeader(headers_, "Accept") &&
      !Mentions(userHeaders_, "Accept")) {
    c_->AcceptTypes()->Add("*/*");
  }
  if (body_) c_->RequestBody()->WriteBuffer(body_->bytes.data(), body_->bytes.size());
  if (server_ && !basicUpFront_) {
    c_->SetUserName(server_->user);
    c_->SetPassword(server_->password);
  }
  c_->SetProxy(o_.proxy);
  if (o_.connectTimeout > 0) {
    c_->SetConnectTimeout(static_cast<int32_t>(std::max(1.0, std::ceil(o_.connectTimeout * 1000))));
  }
  TInternetFlags flags = c_->InternetFlags();
  // -L --max-redirs 0: the first redirect is the result (and exit 47), as in curl.
  if (!o_.location || o_.maxRedirects == 0) flags.Include(ifNoAutoRedirect);
  // As in curl, the cookies responses set are kept for the next hops only with -c or a -b file.
  const bool cookieFile =
      std::any_of(o_.cookies.begin(), o_.cookies.end(),
                  [](const std::string& c) { return c.find('=') == std::string::npos; });
  if (o_.cookieJar.empty() && !cookieFile) flags.Include(ifNoCookies);
  if (o_.insecure || o_.insecureName) flags.Include(ifIgnoreCertCnInvalid);
  if (o_.insecure || o_.insecureDate) flags.Include(ifIgnoreCertDateInvalid);
  c_->SetInternetFlags(flags);
  sink_.emplace(output_);
  sink_->OnStart([this](TBodySink& sink) { StartBody(sink); });
  if (!o_.head) c_->SetResponseStream(&*sink_);
}

// Runs before the first body byte (or at the end): the header lines, -f.
void TProgram::StartBody(TBodySink& sink) {
  if (trace_) trace_->ResponseHeaders();
  if (o_.includeHeaders || o_.head) sink.WriteRaw(c_->ReceivedHeaderBlocks());
  if (o_.fail && c_->StatusCode() >= 400) sink.Discard();
}

std::vector<std::string> TProgram::RequestLines(const std::string& url) const {
  const TUrlParts parts = SplitUrl(url);
  const bool defaultPort = parts.port == (parts.secure ? 443 : 80);
  std::vector<std::string> lines = {
      c_->Method() + " " + parts.path + " HTTP/1.1",
      "Host: " + parts.host + (defaultPort ? "" : ":" + std::to_string(parts.port)),
      "User-Agent: " + c_->UserAgent()};
  std::string accept;
  for (int i = 0; i < c_->AcceptTypes()->Count(); ++i) {
    accept += (i ? ", " : "") + c_->AcceptTypes()->Strings(i);
  }
  if (!accept.empty()) lines.push_back("Accept: " + accept);
  for (int i = 0; i < c_->RequestHeaders()->Count(); ++i) {
    lines.push_back(c_->RequestHeaders()->Strings(i));
  }
  if (c_->RequestBody()->Size() > 0) {
    lines.push_back("Content-Length: " + std::to_string(c_->RequestBody()->Size()));
  }
  return lines;
}

std::optional<uint64_t> TProgram::AnnouncedLength() const {
  const std::string length = HeaderValue(*c_->ResponseHeaders(), "Content-Length");
  if (length.empty()) return std::nullopt;
  return std::strtoull(length.c_str(), nullptr, 10);
}
