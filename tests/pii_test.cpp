// Masking of personal data: the three passes over Vietnamese text, roster
// and account names, and that a second scrub changes nothing.
#include <gtest/gtest.h>

#include "services/pii.h"

namespace tav {
namespace {

struct Case {
  const char* input;
  const char* expected;
};

void expect_all(const std::vector<Case>& cases, const NameMask& names) {
  for (const Case& c : cases) {
    std::string once = scrub_with_names(c.input, names);
    EXPECT_EQ(once, c.expected) << "input: " << c.input;
    EXPECT_EQ(scrub_with_names(once, names), once) << "scrubbing twice changed: " << c.input;
  }
}

TEST(ScrubPii, MasksWhatIdentifiesAPersonAndKeepsTheRest) {
  expect_all(
      {
          // Home folders.
          {"Mở /home/cô_lan/Tài liệu/đề.pdf bị lỗi", "Mở /home/[user]/Tài liệu/đề.pdf bị lỗi"},
          {"/Users/teacher/Documents/x.pdf", "/Users/[user]/Documents/x.pdf"},
          {"C:\\users\\teacher\\x", "C:\\users\\[user]\\x"},
          {"d:\\Users\\Thầy Minh\\bài.docx", "d:\\Users\\[user]\\bài.docx"},
          {"tệp \"/home/an\" mất", "tệp \"/home/[user]\" mất"},
          {"/home/", "/home/[user]"},
          {"/home/[user]/x", "/home/[user]/x"},
          // E-mail addresses.
          {"Liên hệ an.nguyen@truong.edu.vn.", "Liên hệ [email]."},
          {"(gửi cho an@thpt.vn)", "(gửi cho [email])"},
          {"an@truong.v là sai", "an@truong.v là sai"},
          {"a@b@truong.vn", "a@b@truong.vn"},
          {"@truong.vn", "@truong.vn"},
          {"an@truong.v2", "an@truong.v2"},
          // Bearer tokens, credential prefixes, JSON Web Tokens.
          {"Authorization: Bearer abcdefgh", "Authorization: Bearer [token]"},
          {"bearer abcdefg", "bearer abcdefg"},
          {"BEARER 12345678, xong", "BEARER [token], xong"},
          {"khoá sk-proj1234567890", "khoá [secret]"},
          {"key=AIzaSyA-1234567890abc", "[secret]"},
          {"ghp_abcdefghijkl gho_abcdefghijkl xoxb-12345678 AKIAIOSFODNN7EXAMPLE",
           "[secret] [secret] [secret] [secret]"},
          {"github_pat_11ABCDEFG", "[secret]"},
          {"sk-short", "sk-short"},
          {"token=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.abc", "[secret]"},
          {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9"},
          // Telephone numbers.
          {"Gọi 0912 345 678 nhé", "Gọi [phone] nhé"},
          {"0912.345.678", "[phone]"},
          {"số +84 912 345 678.", "số [phone]."},
          {"(+84)912345678", "[phone]"},
          {"0900 000 000, 0283-456-789", "[phone], [phone]"},
          {"+84 900.000.000", "[phone]"},
          {"84912345678", "[phone]"},
          {"A0900000000", "A0900000000"},
          {"09000000000", "09000000000"},
          {"0112345678", "0112345678"},
          {"+84 112 345 678", "+84 112 345 678"},
          {"091234567", "091234567"},
          // Ordinary Vietnamese text stays as it is.
          {"Bài 3: Phương trình bậc hai ax² + bx + c = 0 có Δ = 16.",
           "Bài 3: Phương trình bậc hai ax² + bx + c = 0 có Δ = 16."},
      },
      NameMask());
}

TEST(ScrubPii, RosterAndAccountNamesBecomeName) {
  NameMask names({"Nguyễn Văn An", "Trần Thị Bình", "Lan", "  Đỗ   Hà  "});
  expect_all(
      {
          {"Em Nguyễn Văn An làm mất bài", "Em [name] làm mất bài"},
          {"nguyen van an, tran thi binh", "[name], [name]"},
          {"NGUYỄN  VĂN\tAN đã nộp", "[name] đã nộp"},
          {"Đỗ Hà và do ha", "[name] và [name]"},
          // Whole words only; one-word roster entries are not masked.
          {"Nguyễn Văn Anh vẫn ở đây", "Nguyễn Văn Anh vẫn ở đây"},
          {"XNguyễn Văn An", "XNguyễn Văn An"},
          {"An toàn, Bình thường, cô Lan", "An toàn, Bình thường, cô Lan"},
          // Decomposed diacritics (combining marks) match too.
          {"Tra\u0300n Thi\u0323 Bi\u0300nh", "[name]"},
          {"An gọi 0912345678", "An gọi [phone]"},
      },
      names);
}

TEST(ScrubPii, MalformedUtf8BecomesReplacementCharacters) {
  std::string out = scrub_pii(std::string("a\xC3\x28 \xFF b@x.vn"));
  EXPECT_EQ(out, "a\xEF\xBF\xBD( \xEF\xBF\xBD [email]");
}

TEST(ScrubPii, FoldingIgnoresCaseAndDiacritics) {
  EXPECT_EQ(fold_for_match("Đỗ Thị HẰNG"), "do thi hang");
}

}  // namespace
}  // namespace tav
