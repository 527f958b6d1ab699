/*
 * Decides whether a host is covered by a no_proxy list. The host is parsed once, and the outcome
 * picks the comparison for the whole list: an address host is compared bit by bit with entries
 * that parse as addresses, any other host by its ending with entries taken as names. The list is
 * walked from the left and the first match ends the search. The code keeps no state, so calls do
 * not affect one another.
 */
#include "no_proxy.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "text.h"

namespace wininet {
namespace {

enum class HostKind { kName, kIpv4, kIpv6 };

struct Address {
  HostKind kind = HostKind::kName;
  std::array<uint8_t, 16> bytes{};
  unsigned bits = 0;  // 32 or 128
};

std::string_view WithoutBrackets(std::string_view text) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

std::string_view WithoutTrailingDot(std::string_view text) {
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

std::optional<Address> ParseAddress(std::string_view text) {
  // inet_pton needs a terminated string, which a view into the list does not offer.
  const std::string copy(WithoutBrackets(text));
  Address address;
  if (inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) {
    address.kind = HostKind::kIpv4;
    address.bits = 32;
    return address;
  }
  if (inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) {
    address.kind = HostKind::kIpv6;
    address.bits = 128;
    return address;
  }
  return std::nullopt;
}

// The first `bits` bits of both addresses are equal.
bool SamePrefix(const Address& a, const Address& b, unsigned bits) {
  const unsigned whole = bits / 8;
  for (unsigned i = 0; i < whole; ++i) {
    if (a.bytes[i] != b.bytes[i]) return false;
  }
  const unsigned rest = bits % 8;
  // Besides saving work, this keeps a 128-bit comparison from reading bytes[16], one past the end.
  if (rest == 0) return true;
  const auto mask = static_cast<uint8_t>(0xFF << (8 - rest));
  return ((a.bytes[whole] ^ b.bytes[whole]) & mask) == 0;
}

// "address" or "address/bits".
bool AddressEntryMatches(const Address& host, std::string_view entry) {
  const size_t slash = entry.find('/');
  const std::optional<Address> network = ParseAddress(entry.substr(0, slash));
  if (!network || network->kind != host.kind) return false;
  unsigned bits = host.bits;
  if (slash != std::string_view::npos) {
    const std::string_view digits = entry.substr(slash + 1);
    unsigned given = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), given);
    // Digits that are missing, or followed by other characters, make the entry match nothing; it
    // does not fall back to the whole address.
    if (error != std::errc() || end != digits.data() + digits.size() || given > host.bits) {
      return false;
    }
    if (given != 0) bits = given;
  }
  return SamePrefix(host, *network, bits);
}

bool NameEntryMatches(std::string_view host, std::string_view entry) {
  entry = WithoutTrailingDot(entry);
  if (entry.starts_with('.')) entry.remove_prefix(1);
  if (entry.empty() || entry.size() > host.size()) return false;
  const std::string_view tail = host.substr(host.size() - entry.size());
  if (!EqualsIgnoringCase(tail, entry)) return false;
  return entry.size() == host.size() || host[host.size() - entry.size() - 1] == '.';
}

bool IsSeparator(char c) {
  return c == ',' || c == ' ' || c == '\t';
}

}  // namespace

bool NoProxyNames(std::string_view list, std::string_view host) {
  if (host.empty() || list.empty()) return false;
  // Only a list that is exactly "*" gets here; within a longer list it is compared as an ordinary
  // name.
  if (list == "*") return true;
  const std::optional<Address> address = ParseAddress(host);
  const std::string_view name = WithoutTrailingDot(host);
  while (!list.empty()) {
    const size_t start = list.find_first_not_of(", \t");
    if (start == std::string_view::npos) break;
    list.remove_prefix(start);
    size_t end = 0;
    while (end < list.size() && !IsSeparator(list[end])) ++end;
    const std::string_view entry = list.substr(0, end);
    list.remove_prefix(end);
    if (address ? AddressEntryMatches(*address, entry) : NameEntryMatches(name, entry)) {
      return true;
    }
  }
  return false;
}

}  // namespace wininet
