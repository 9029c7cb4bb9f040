/*
 * Parses version text into three numbers and an optional pre-release, and orders two versions. The
 * numbers are compared first. A version without a pre-release ranks above the same numbers with
 * one. Pre-release identifiers are then compared dot by dot. parse first applies clean, then drops
 * everything from the first '+', then splits off the pre-release at the first '-'.
 */
#include "services/semver.h"

#include <charconv>
#include <vector>

#include "services/text.h"

namespace tav::semver {
namespace {

AppError invalid() { return AppError{ErrorCode::E_INPUT, "Phiên bản không hợp lệ", false, {}}; }

std::optional<std::uint64_t> number(std::string_view s) {
  // One leading '+' is accepted, so "+7" gives 7; from_chars fails on overflow, and trailing
  // characters are rejected.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Always returns at least one part: "" gives {""}, and "1..2" gives {"1", "", "2"}, so an empty
// field reaches number and fails.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::strong_ordering compare_pre(std::string_view a, std::string_view b) {
  auto pa = split(a, '.'), pb = split(b, '.');
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    if (pa[i] == pb[i]) continue;
    bool na = all_digits(pa[i]), nb = all_digits(pb[i]);
    if (na && nb) {
      // Longer digit strings without leading zeros are larger numbers.
      auto ta = pa[i].substr(std::min(pa[i].find_first_not_of('0'), pa[i].size() - 1));
      auto tb = pb[i].substr(std::min(pb[i].find_first_not_of('0'), pb[i].size() - 1));
      if (ta.size() != tb.size()) return ta.size() <=> tb.size();
      return ta.compare(tb) <=> 0;
    }
    // A purely numeric identifier ranks below one with other characters.
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return pa[i].compare(pb[i]) <=> 0;
  }
  // All shared identifiers are equal, so the longer list ranks higher: "alpha" < "alpha.1".
  return pa.size() <=> pb.size();
}

}  // namespace

std::string clean(std::string_view text) {
  std::string_view t = text::trim(text);
  while (!t.empty() && (t.front() == 'v' || t.front() == 'V')) t.remove_prefix(1);
  return std::string(t);
}

Result<Version> parse(std::string_view text) {
  std::string cleaned = clean(text);
  std::string_view t = cleaned;
  // A '+' before any '-' also drops the dash: "1+x-y" parses as 1.0.0 with no pre-release.
  t = t.substr(0, t.find('+'));
  Version v;
  if (auto dash = t.find('-'); dash != std::string_view::npos) {
    // A trailing dash, as in "1.2-", leaves pre unset.
    if (dash + 1 < t.size()) v.pre = std::string(t.substr(dash + 1));
    t = t.substr(0, dash);
  }
  auto parts = split(t, '.');
  if (parts.size() > 3)
    return fail(AppError{ErrorCode::E_INPUT, "Phiên bản chỉ gồm tối đa 3 phần số", false, {}});
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  // Missing fields stay 0, so "1" is 1.0.0.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto n = number(parts[i]);
    if (!n) return fail(invalid());
    *fields[i] = *n;
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // When either side lacks a pre-release, the one without it is greater; when both lack one, they
  // are equal.
  if (!a.pre || !b.pre) return b.pre.has_value() <=> a.pre.has_value();
  return compare_pre(*a.pre, *b.pre);
}

Result<std::strong_ordering> compare(std::string_view a, std::string_view b) {
  TAV_ASSIGN(Version va, parse(a));
  TAV_ASSIGN(Version vb, parse(b));
  return compare(va, vb);
}

}  // namespace tav::semver
