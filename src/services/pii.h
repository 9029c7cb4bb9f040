// Masking of personal data in free text that leaves the machine or is written
// to diagnostic files: home-folder user names, e-mail addresses, bearer
// tokens and published credential formats, Vietnamese telephone numbers, and
// (for feedback messages and log lines) the names of the local roster and the
// account's real name. Output is valid UTF-8, and masking twice changes
// nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav {

// The three passes: home folders ("[user]"), words ("[token]", "[email]",
// "[secret]"), telephone numbers ("[phone]"). Malformed UTF-8 becomes U+FFFD
// first; the passes are repeated until a run changes nothing, so that a
// replacement can never leave a text that a second scrub would change.
std::string scrub_pii(std::string_view text);

// Lower case without diacritics ("Đỗ Thị Hà" → "do thi ha"), the search
// folding; combining marks vanish.
std::string fold_for_match(std::string_view text);

// Replaces known person names with "[name]". Only names of two or more
// words are kept; they match whole words, in any letter case and with or
// without diacritics, with any white space between their words.
class NameMask {
 public:
  NameMask() = default;
  explicit NameMask(const std::vector<std::string>& names);
  std::string apply(std::string_view text) const;
  bool empty() const { return names_.empty(); }

 private:
  std::vector<std::vector<std::u32string>> names_;  // folded words, longest names first
};

// Names masked, then scrub_pii.
std::string scrub_with_names(std::string_view text, const NameMask& names);

}  // namespace tav
