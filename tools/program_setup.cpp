// Setting up: what the request needs from files and the terminal, and the component's properties.
#include "program.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "failure.h"
#include "form_data.h"
#include "protocols.h"
#include "remote_name.h"
#include "upload.h"
#include "url_encoded_data.h"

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
  if ((ProtocolOf(url_) & o_.protocols) == 0 && ProtocolOf(url_) != 0) {
    throw TEarlyExit{exit_status::UnsupportedScheme,
                     "protocol of " + MaskUrl(url_) + " not allowed by --proto"};
  }
  if (!o_.uploadFile.empty()) url_ = UploadUrl(url_, o_.uploadFile);
  target_ = SplitUrl(url_);
  output_ = o_.remoteName && o_.output.empty() ? RemoteName(url_) : o_.output;
  if (o_.createDirs) CreateOutputFolders();
  resumeFrom_ = ResumeOffset();
  if (!o_.traceAscii.empty()) {
    asciiTrace_.emplace(o_.traceAscii, o_.continuing);
    if (!asciiTrace_->Opened()) throw TEarlyExit{exit_status::WriteError, asciiTrace_->Error()};
  }
  if (!o_.dumpHeader.empty()) {
    dump_.emplace(o_.dumpHeader, o_.continuing);
    if (!dump_->Opened()) throw TEarlyExit{exit_status::WriteError, dump_->Error()};
  }
  try {
    userHeaders_ = ReadUserHeaders(o_.headers);
  } catch (const TReadError& e) {
    throw TEarlyExit{exit_status::ReadError, "cannot read header file " + e.file};
  }
  std::vector<std::string> mentioned = userHeaders_.lines;
  for (const std::string& name : userHeaders_.removed) mentioned.push_back(name + ":");
  try {
    body_ = BuildRequestBody(o_.data, mentioned);
    if (!o_.form.empty()) body_ = BuildFormBody(o_.form, mentioned, NewFormBoundary());
    if (!o_.uploadFile.empty()) body_ = TRequestBody{ReadWholeFile(o_.uploadFile), {}, {}};
  } catch (const TReadError& e) {
    throw TEarlyExit{exit_status::ReadError, "cannot read data file " + e.file};
  }
  if (body_ && !Quiet()) {
    for (const std::string& file : body_->unreadable) {
      std::cerr << "orvane: warning: cannot read data file " << file << "; its piece is empty\n";
    }
  }
  if (o_.getQuery && body_) {
    url_ = WithQuery(url_, body_->bytes);
    target_ = SplitUrl(url_);
    body_.reset();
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
  AddImpliedLines();
  // curl sends Basic with the first request, unless another scheme is asked for.
  if (server_ && !o_.digest && !Mentions(userHeaders_, "Authorization") &&
      !HasHeader(headers_, "Authorization")) {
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
  KeepEscapes();
  c_->SetRaiseExceptions(false);
  c_->SetDefaultUi(false);
  // A refused authentication ends at once.
  c_->SetAuthRetries(0);
  const bool agentRemoved = Mentions(userHeaders_, "User-Agent") && o_.userAgent.empty();
  c_->SetUserAgent(agentRemoved           ? ""
                   : o_.userAgent.empty() ? "orvane/" ORVANE_VERSION
                                          : o_.userAgent);
  const std::string method = !o_.method.empty()       ? o_.method
                             : o_.head                ? "HEAD"
                             : !o_.uploadFile.empty() ? "PUT"
                             : body_                  ? "POST"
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
  c_->SetClientCertificate(o_.clientCert);
  c_->SetClientKey(o_.clientKey);
  c_->SetClientKeyPassword(o_.keyPassword.value_or(""));
  ApplyNoProxy();
  c_->SetProxy(o_.noProxy ? "" : o_.proxy);
  if (proxy_) {
    c_->SetProxyUserName(proxy_->user);
    c_->SetProxyPassword(proxy_->password);
  }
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
  if (resumeFrom_ > 0) sink_->Append();
  sink_->OnStart([this](TBodySink& sink) { StartBody(sink); });
  if (asciiTrace_) {
    sink_->Tap([this](const void* bytes, size_t count) {
      asciiTrace_->RecvData(std::string(static_cast<const char*>(bytes), count));
    });
  }
  if (!o_.head) c_->SetResponseStream(&*sink_);
}

// --noproxy stands in for the environment's no_proxy. With -x the proxy is given through the
// environment too, for both schemes, so that the list applies to it as well.
void TProgram::ApplyNoProxy() const {
  if (!o_.noProxy) return;
  setenv("no_proxy", o_.noProxy->c_str(), 1);
  unsetenv("NO_PROXY");
  if (o_.proxy.empty()) return;
  for (const char* name : {"http_proxy", "https_proxy"}) setenv(name, o_.proxy.c_str(), 1);
}

// The header lines -r and --oauth2-bearer stand for, unless the caller's own lines give them.
void TProgram::AddImpliedLines() {
  if (!o_.range.empty() && !HasHeader(headers_, "Range")) {
    headers_.push_back("Range: bytes=" + o_.range);
  }
  if (resumeFrom_ > 0 && !HasHeader(headers_, "Range")) {
    headers_.push_back("Range: bytes=" + std::to_string(resumeFrom_) + "-");
  }
  if (!o_.bearer.empty() && !HasHeader(headers_, "Authorization")) {
    headers_.push_back("Authorization: Bearer " + o_.bearer);
  }
}

void TProgram::CreateOutputFolders() {
  const std::filesystem::path folder = std::filesystem::path(output_).parent_path();
  std::error_code error;
  if (folder.empty() || std::filesystem::create_directories(folder, error) || !error) return;
  throw TEarlyExit{exit_status::WriteError,
                   "cannot create folder " + folder.string() + ": " + error.message()};
}

uint64_t TProgram::ResumeOffset() const {
  if (!o_.continueAtFileSize) return o_.continueAt.value_or(0);
  std::error_code error;
  const uintmax_t size = output_.empty() ? 0 : std::filesystem::file_size(output_, error);
  return error ? 0 : size;
}

// A resumed body is added to the file when the server sends the part asked for; a 416 (the file
// is whole) or a body as long as the file leaves it as it is; any other answer cannot resume.
void TProgram::StartResumedBody(TBodySink& sink) {
  const bool part = !HeaderValue(*c_->ResponseHeaders(), "Content-Range").empty();
  if (c_->StatusCode() == 416 || (!part && AnnouncedLength() == resumeFrom_)) {
    sink.Discard();
  } else if (!part && c_->Method() == "GET") {
    rangeRefused_ = true;
    sink.Discard();
    StopRequest();
  }
}

void TProgram::NameFromHeader(TBodySink& sink) {
  const auto name = DispositionFileName(HeaderValue(*c_->ResponseHeaders(), "Content-Disposition"));
  if (!name) return;
  output_ = *name;
  sink.RenameToNewFile(*name);
}

bool TProgram::AnnouncesTooLarge() const {
  if (!o_.maxFileSize) return false;
  const std::optional<uint64_t> length = AnnouncedLength();
  return length && *length > *o_.maxFileSize;
}

// The component holds the URL's path and query decoded, and sends them so ("?c=a%26b" would go
// out as "?c=a&b", "%0A" be refused as a control byte): they are given again as written.
void TProgram::KeepEscapes() {
  const std::string target = target_.path;  // path and query, as in the URL
  const size_t query = target.find('?');
  c_->SetURLPath(target.substr(0, query));
  c_->SetExtraInfo(query == std::string::npos ? "" : target.substr(query));
}

// Runs before the first body byte (or at the end): the header lines, -f.
void TProgram::StartBody(TBodySink& sink) {
  if (trace_) trace_->ResponseHeaders();
  const TStringList& lines = *c_->ResponseHeaders();
  // Every block received, the redirects' and authentication's too, as curl writes them.
  if (dump_) dump_->Write(c_->ReceivedHeaderBlocks());
  for (int i = 0; asciiTrace_ && i < lines.Count(); ++i) {
    if (!lines.Strings(i).empty()) asciiTrace_->RecvHeader(lines.Strings(i) + "\r\n");
  }
  if (asciiTrace_ && lines.Count() > 0) asciiTrace_->RecvHeader("\r\n");
  if (o_.includeHeaders || o_.head) sink.WriteRaw(c_->ReceivedHeaderBlocks());
  if (o_.fail && !o_.failWithBody && c_->StatusCode() >= 400) sink.Discard();
  if (resumeFrom_ > 0) StartResumedBody(sink);
  if (o_.remoteHeaderName && o_.remoteName && o_.output.empty()) NameFromHeader(sink);
  if (AnnouncesTooLarge()) {
    tooLarge_ = true;
    sink.Discard();
    StopRequest();
  }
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
