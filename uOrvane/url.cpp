// The URL model: URL and its parts kept in step through the library's URL functions.
#include <array>
#include <string>
#include <string_view>

#include "request_core.h"
#include "uOrvane.h"
#include "wire_text.h"

namespace {

// Keeps the full URL and its parts in agreement in both directions: assigning the URL splits it
// into host, path, extra info, scheme, port and credentials, while assigning a part composes the
// URL again. Both directions work in fixed-size buffers, and a library failure goes through
// INetCheck, which may raise.
constexpr DWORD CombinedUrlSize = 2055;
constexpr DWORD HostNameSize = 256;
constexpr DWORD UserNameSize = 128;
constexpr DWORD PasswordSize = 128;
constexpr DWORD UrlPathSize = 2048;
constexpr DWORD ExtraInfoSize = 2048;

// Zero-filled buffers for the parts of a split URL.
struct UrlPartBuffers {
  std::array<char, HostNameSize> host{};
  std::array<char, UserNameSize> user{};
  std::array<char, PasswordSize> password{};
  std::array<char, UrlPathSize> path{};
  std::array<char, ExtraInfoSize> extra{};

  // A decoded part holding a zero byte would be cut where the layer reads it; a user name or
  // password holding a line break would reach a header line.
  bool Safe(const URL_COMPONENTSA& parts) const {
    return !HoldsZeroByte({host.data(), parts.dwHostNameLength}) &&
           !HoldsZeroByte({path.data(), parts.dwUrlPathLength}) &&
           !HoldsZeroByte({extra.data(), parts.dwExtraInfoLength}) &&
           !HoldsLineBreakOrZeroByte({user.data(), parts.dwUserNameLength}) &&
           !HoldsLineBreakOrZeroByte({password.data(), parts.dwPasswordLength});
  }

  // The result points into this object's arrays, so the object must stay in place while the result
  // is used. A part missing from the URL leaves its zero-filled array reading as an empty string.
  URL_COMPONENTSA Components() {
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = HostNameSize;
    parts.lpszUserName = user.data();
    parts.dwUserNameLength = UserNameSize;
    parts.lpszPassword = password.data();
    parts.dwPasswordLength = PasswordSize;
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = UrlPathSize;
    parts.lpszExtraInfo = extra.data();
    parts.dwExtraInfoLength = ExtraInfoSize;
    return parts;
  }
};

bool IsHexDigit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  return (ch | 0x20) - 'a' + 10;
}

// The parts hold their text decoded, and composing encodes only spaces. So that the composed URL
// splits again into the same parts, a control byte ("/a\tb", from "/a%09b") is escaped, and so is
// a '%' that begins no escape sequence ("/a%b", from "/a%25b") or one that would decode to a
// control byte ("/a%00", from "/a%2500"); other escape sequences stand as they are. A zero byte
// is left for the caller to refuse.
std::string EscapeForComposing(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool sequence = i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2]);
    const bool decodesToControl =
        sequence && IsControlByte(static_cast<unsigned char>(HexValue(text[i + 1]) * 16 +
                                                             HexValue(text[i + 2])));
    if ((byte == '%' && (!sequence || decodesToControl)) || (byte != 0 && IsControlByte(byte))) {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0x0f];
    } else {
      escaped += text[i];
    }
  }
  return escaped;
}

// Writes a new value into a URL part, composes URL, and puts the old value back if that fails.
template <class Field, class Value>
void StoreAndCombine(TOrvane& component, Field& field, Value value) {
  Field kept = field;
  field = std::move(value);
  Guarded([&] { component.CombineUrl(); },
          [&] {
            field = std::move(kept);
            throw;
          });
}

}  // namespace

bool TOrvane::CombineUrl() {
  std::string base = (FSSL ? "https://" : "http://") + FHostName;
  if (FPort != INTERNET_DEFAULT_HTTP_PORT) base += ":" + std::to_string(FPort);
  // A path that begins with "//" would be read as a new authority; "/." keeps it a path.
  const std::string path = FURLPath.starts_with("//") ? "/." + FURLPath : FURLPath;
  const std::string relative = EscapeForComposing(path + FExtraInfo);
  if (HoldsZeroByte(base) || HoldsZeroByte(relative)) {
    FailCheck(ERROR_INTERNET_INVALID_URL);
    return false;
  }
  std::array<char, CombinedUrlSize> buffer{};
  DWORD length = CombinedUrlSize;
  const BOOL combined = InternetCombineUrlA(base.c_str(), relative.c_str(), buffer.data(), &length,
                                            ICU_ENCODE_SPACES_ONLY);
  INetCheck(combined ? -1 : 0);
  if (!combined) return false;
  FURL = buffer.data();
  return true;
}

bool TOrvane::CrackUrl() {
  UrlPartBuffers buffers;
  URL_COMPONENTSA parts = buffers.Components();
  const BOOL cracked =
      InternetCrackUrlA(FURL.c_str(), static_cast<DWORD>(FURL.size()), ICU_ESCAPE, &parts);
  INetCheck(cracked ? -1 : 0);
  if (!cracked) return false;
  if (!buffers.Safe(parts)) {
    FailCheck(ERROR_INTERNET_INVALID_URL);
    return false;
  }
  FHostName = buffers.host.data();
  FURLPath = buffers.path.data();
  FExtraInfo = buffers.extra.data();
  switch (parts.nScheme) {
    case INTERNET_SCHEME_HTTPS:
      StoreSSL(true);
      break;
    case INTERNET_SCHEME_HTTP:
      FSSL = false;
      break;
    default:
      throw Exception("Invalid protocol");
  }
  FPort = parts.nPort;
  if (parts.dwUserNameLength > 0) FUserName = buffers.user.data();
  if (parts.dwPasswordLength > 0) FPassword = buffers.password.data();
  return true;
}

void TOrvane::SetURL(const std::string& Value) {
  UnlessGone([&] {
    std::string kept = FURL;
    FURL = Value;
    Guarded([this] { CrackUrl(); },
            [&] {
              FURL = std::move(kept);
              throw;
            });
  });
}

void TOrvane::SetHostName(const std::string& Value) {
  UnlessGone([&] { StoreAndCombine(*this, FHostName, Value); });
}

void TOrvane::SetURLPath(const std::string& Value) {
  UnlessGone([&] { StoreAndCombine(*this, FURLPath, Value); });
}

void TOrvane::SetExtraInfo(const std::string& Value) {
  // CombineUrl joins path and extra info with nothing between them, so a bare x=1 becomes ?x=1,
  // while #top, ?x=1 and an empty value are stored unchanged.
  const bool prefixed = Value.empty() || Value.front() == '#' || Value.front() == '?';
  UnlessGone([&] { StoreAndCombine(*this, FExtraInfo, prefixed ? Value : "?" + Value); });
}

void TOrvane::SetPort(int32_t Value) {
  UnlessGone([&] {
    FPort = Value;
    CombineUrl();
  });
}

void TOrvane::SetSSL(bool Value) {
  UnlessGone([&] { StoreSSL(Value); });
}

void TOrvane::StoreSSL(bool Value) {
  FSSL = Value;
  CombineUrl();
}
