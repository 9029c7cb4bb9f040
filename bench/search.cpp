// Search latency at 10,000 lessons. Builds a library of generated Vietnamese
// lessons (4,000-character previews) through IndexDb::upsert_lesson, serves it
// on loopback and times `library_search` over HTTP for a set of 1–3-word
// queries, against the same MATCH statement run directly with sqlite3 on the
// same file in the same run. Also times `library_list` of every lesson.
//
// Usage: bench_search [lessons [keep-dir]] — with keep-dir the generated data
// directory is left there (usable as XDG_DATA_HOME/app.tavella.Tavella).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "commands/registry.h"
#include "transport/server.h"
#include "services/index_db.h"
#include "services/state.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const kTitlePrefixes[] = {"Bài {n}: ", "Tiết {n} – ", "Ôn tập: ", "Luyện tập: ",
                                      "Chuyên đề: ", "Kiểm tra 15 phút: ", "", ""};
// Each topic with a few sentences a lesson on it would hold.
struct Topic {
  const char* title;
  const char* sentences[3];
};
const Topic kTopics[] = {
    {"Phương trình bậc hai một ẩn",
     {"Giải phương trình x² − 5x + 6 = 0 bằng công thức nghiệm.",
      "Tính biệt thức delta rồi kết luận số nghiệm.",
      "Biện luận số nghiệm của phương trình theo tham số m."}},
    {"Hệ thức Vi-ét và ứng dụng",
     {"Không giải phương trình, hãy tính tổng và tích hai nghiệm.",
      "Tìm hai số biết tổng S và tích P của chúng.",
      "Lập phương trình bậc hai có hai nghiệm cho trước."}},
    {"Định lý Py-ta-go",
     {"Tính độ dài cạnh huyền khi biết hai cạnh góc vuông.",
      "Tam giác có ba cạnh 3, 4, 5 là tam giác vuông.",
      "Áp dụng định lý đảo để nhận biết tam giác vuông."}},
    {"Đường tròn nội tiếp tam giác",
     {"Tâm đường tròn nội tiếp là giao điểm ba đường phân giác.",
      "Tính bán kính đường tròn nội tiếp theo diện tích và nửa chu vi.",
      "Vẽ đường tròn tiếp xúc với ba cạnh của tam giác."}},
    {"Góc ở tâm và số đo cung",
     {"Số đo cung nhỏ bằng số đo góc ở tâm chắn cung đó.",
      "So sánh hai cung trên cùng một đường tròn.",
      "Góc nội tiếp bằng nửa số đo cung bị chắn."}},
    {"Hàm số bậc nhất",
     {"Hàm số y = ax + b đồng biến khi a dương.",
      "Vẽ đồ thị hàm số bậc nhất qua hai điểm.",
      "Tìm hệ số góc của đường thẳng song song."}},
    {"Đồ thị hàm số y = ax²",
     {"Đồ thị là một parabol có đỉnh tại gốc tọa độ.",
      "Lập bảng giá trị rồi vẽ parabol.",
      "Tìm giao điểm của parabol và đường thẳng."}},
    {"Tam giác đồng dạng",
     {"Hai tam giác đồng dạng theo trường hợp góc – góc.",
      "Tỉ số diện tích bằng bình phương tỉ số đồng dạng.",
      "Chứng minh hai tam giác đồng dạng rồi suy ra tỉ lệ cạnh."}},
    {"Hình trụ, hình nón, hình cầu",
     {"Diện tích xung quanh hình trụ bằng chu vi đáy nhân chiều cao.",
      "Thể tích hình nón bằng một phần ba diện tích đáy nhân chiều cao.",
      "Thể tích hình cầu bán kính R là bốn phần ba pi R mũ ba."}},
    {"Căn bậc hai và hằng đẳng thức",
     {"Rút gọn biểu thức chứa căn thức bậc hai.",
      "Căn bậc hai của a bình phương bằng giá trị tuyệt đối của a.",
      "Trục căn thức ở mẫu."}},
    {"Bất đẳng thức Cô-si",
     {"Trung bình cộng không nhỏ hơn trung bình nhân.",
      "Dấu bằng xảy ra khi các số bằng nhau.",
      "Tìm giá trị nhỏ nhất của biểu thức bằng bất đẳng thức."}},
    {"Giới hạn của dãy số",
     {"Dãy số có giới hạn không khi số hạng dần về không.",
      "Tính giới hạn của phân thức bằng cách chia cho bậc cao nhất.",
      "Cấp số nhân lùi vô hạn có tổng hữu hạn."}},
    {"Đạo hàm và ý nghĩa hình học",
     {"Nhắc lại định nghĩa đạo hàm tại một điểm.",
      "Hệ số góc tiếp tuyến bằng đạo hàm tại tiếp điểm.",
      "Viết phương trình tiếp tuyến của đồ thị."}},
    {"Tích phân từng phần",
     {"Chọn u và dv hợp lý khi tính tích phân từng phần.",
      "Tích phân của x nhân e mũ x.",
      "Ứng dụng tích phân tính diện tích hình phẳng."}},
    {"Xác suất của biến cố",
     {"Gieo một con súc sắc cân đối hai lần, tính xác suất.",
      "Không gian mẫu gồm mọi kết quả có thể.",
      "Xác suất của biến cố đối bằng một trừ xác suất."}},
    {"Cấp số cộng và cấp số nhân",
     {"Tìm số hạng tổng quát của cấp số cộng.",
      "Tổng n số hạng đầu của cấp số nhân.",
      "Ba số lập thành cấp số cộng khi nào."}},
    {"Vectơ trong mặt phẳng",
     {"Quy tắc hình bình hành cho tổng hai vectơ.",
      "Tích vô hướng của hai vectơ vuông góc bằng không.",
      "Biểu diễn vectơ theo hai vectơ không cùng phương."}},
    {"Phép tịnh tiến và phép quay",
     {"Phép tịnh tiến theo vectơ v biến điểm M thành M'.",
      "Phép quay tâm O góc 90 độ.",
      "Ảnh của đường tròn qua phép dời hình."}},
    {"Số trung bình và trung vị",
     {"Ví dụ minh họa với số liệu thống kê điểm thi của lớp.",
      "Trung vị là giá trị đứng giữa dãy số liệu đã sắp xếp.",
      "Mốt là giá trị có tần số lớn nhất."}},
    {"Phân số và số thập phân",
     {"Quy đồng mẫu số hai phân số.",
      "Đổi phân số thập phân ra số thập phân.",
      "Rút gọn phân số về dạng tối giản."}},
    {"Công thức lượng giác",
     {"Công thức cộng cho sin và cosin.",
      "Biến đổi tích thành tổng.",
      "Giải phương trình lượng giác cơ bản."}},
    {"Mặt phẳng tọa độ Oxy",
     {"Viết phương trình đường thẳng đi qua hai điểm.",
      "Khoảng cách từ một điểm đến đường thẳng.",
      "Tọa độ trung điểm của đoạn thẳng."}},
    {"Khối đa diện và thể tích",
     {"Tính thể tích khối chóp có đáy là hình vuông cạnh a.",
      "Thể tích khối lăng trụ bằng diện tích đáy nhân chiều cao.",
      "Tỉ số thể tích hai khối chóp chung đỉnh."}},
    {"Số phức và mặt phẳng phức",
     {"Số phức z = a + bi có phần thực a và phần ảo b.",
      "Mô-đun của số phức là khoảng cách đến gốc.",
      "Giải phương trình bậc hai với hệ số thực trên tập số phức."}},
    {"Logarit và hàm số mũ",
     {"Logarit cơ số a của tích bằng tổng các logarit.",
      "Hàm số mũ đồng biến khi cơ số lớn hơn một.",
      "Giải phương trình mũ bằng cách đưa về cùng cơ số."}},
    {"Hệ hai phương trình bậc nhất hai ẩn",
     {"Giải hệ bằng phương pháp thế.",
      "Giải hệ bằng phương pháp cộng đại số.",
      "Hướng dẫn giải bài toán bằng cách lập hệ phương trình."}},
    {"Tứ giác nội tiếp",
     {"Chứng minh rằng tứ giác BCEF nội tiếp một đường tròn.",
      "Tổng hai góc đối của tứ giác nội tiếp bằng 180 độ.",
      "Nhận biết tứ giác nội tiếp qua góc ngoài."}},
    {"Đường trung bình của hình thang",
     {"Đường trung bình song song với hai đáy.",
      "Độ dài đường trung bình bằng nửa tổng hai đáy.",
      "Áp dụng tính chất đường trung bình của tam giác."}},
    {"Tổ hợp và chỉnh hợp",
     {"Số cách chọn k phần tử từ n phần tử.",
      "Phân biệt chỉnh hợp và tổ hợp qua thứ tự.",
      "Quy tắc cộng và quy tắc nhân."}},
    {"Nhị thức Niu-tơn",
     {"Khai triển nhị thức bậc năm.",
      "Tìm hệ số của số hạng chứa x mũ bảy.",
      "Tam giác Pa-xcan và các hệ số nhị thức."}},
};
const char* const kTitleSuffixes[] = {" (lớp 9)", " – lớp 10A{n}", " – đề số {n}", " – lớp 12",
                                      "", "", ""};
// Sentences any lesson may hold.
const char* const kGeneral[] = {
    "Học sinh làm bài tập {n} trang {n} sách giáo khoa.",
    "Kiểm tra nhanh cuối giờ: {n} câu trắc nghiệm.",
    "Thảo luận nhóm và trình bày lời giải trên bảng.",
    "Dặn dò: ôn lại lý thuyết và chuẩn bị bài mới.",
    "Lưu ý khi đổi dấu bất phương trình khi nhân với số âm.",
    "Trang {n}",
    "Ví dụ {n}.",
    "Nhận xét bài làm của bạn.",
    "Ghi chép vào vở.",
};
const char* const kQueries[] = {
    "phuong trinh",  "dinh ly",     "duong tron noi", "ham so",   "tam giac dong",
    "dao ham",       "tich phan",   "xac suat",       "vi et",    "on tap",
    "luyen tap",     "can bac hai", "hinh tru",       "so phuc",  "logarit",
    "cap so cong",   "vecto",       "đạo hàm",        "Đường tròn", "bai 12",
    "kiem tra",      "oxy",         "the tich khoi",  "lop 9",    "nhi thuc",
    "tu giac noi",   "bien luan",   "trung vi",       "niu",      "phep quay",
};

// The same statement IndexDb::search runs.
constexpr const char* kSearchSql =
    "SELECT l.id, l.folder_id, l.title, l.board_mode, l.paper_preset, l.page_count,"
    " l.stroke_count, l.asset_bytes, l.checksum_sha256, l.is_pinned, l.is_trashed,"
    " l.trashed_at_ms, l.purge_after_ms, l.created_at_ms, l.updated_at_ms"
    " FROM lessons_fts f JOIN lessons_index l ON l.rowid = f.rowid"
    " WHERE lessons_fts MATCH ?1 AND l.is_trashed = 0 ORDER BY bm25(lessons_fts) LIMIT ?2";

// Replaces each "{n}" by a small number.
std::string fill(std::string pattern, std::mt19937& rng) {
  for (auto at = pattern.find("{n}"); at != std::string::npos; at = pattern.find("{n}"))
    pattern.replace(at, 3, std::to_string(1 + rng() % 120));
  return pattern;
}

template <std::size_t N>
const char* pick(const char* const (&list)[N], std::mt19937& rng) {
  return list[rng() % N];
}

void die(const char* what, const tav::AppError& e) {
  std::fprintf(stderr, "bench_search: %s: %s\n", what, e.text().c_str());
  std::exit(1);
}

void generate(const fs::path& index_path, int lessons) {
  auto db = tav::IndexDb::open(index_path);
  if (!db) die("open", db.error());
  std::mt19937 rng(20261213);
  for (int i = 0; i < lessons; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "les_%020x", i);
    const Topic& topic = kTopics[rng() % std::size(kTopics)];
    std::string title = fill(pick(kTitlePrefixes, rng), rng) + topic.title +
                        fill(pick(kTitleSuffixes, rng), rng);
    // Mostly the lesson's own topic, some class routine, a little of others.
    std::string preview;
    while (preview.size() < 7000) {  // more than 4,000 characters
      unsigned roll = rng() % 10;
      if (roll < 6) preview += topic.sentences[rng() % 3];
      else if (roll < 9) preview += fill(pick(kGeneral, rng), rng);
      else preview += kTopics[rng() % std::size(kTopics)].sentences[rng() % 3];
      preview += ' ';
    }
    tav::LessonMeta meta{.id = id,
                         .title = title,
                         .board_mode = i % 7 == 0 ? "infinite" : "paged",
                         .paper_preset = "squared",
                         .page_count = 1 + i % 12,
                         .stroke_count = 40 + i % 900,
                         .checksum_sha256 = std::string(64, 'c'),
                         .is_pinned = i % 97 == 0,
                         .created_at_ms = 1'700'000'000'000 + i,
                         .updated_at_ms = 1'700'000'000'000 + i * 1000LL};
    if (auto done = db->upsert_lesson(meta, preview); !done) die("upsert", done.error());
  }
}

struct Stats {
  double p50, p95;
};

Stats stats(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    std::size_t i = static_cast<std::size_t>(std::ceil(q * ms.size()));
    return ms[std::min(ms.size() - 1, i == 0 ? 0 : i - 1)];
  };
  return {at(0.50), at(0.95)};
}

double since_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

volatile std::size_t g_sink = 0;

// One direct run of the search statement, every column of every row read.
void direct_search(sqlite3_stmt* stmt, const std::string& match) {
  sqlite3_bind_text(stmt, 1, match.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt, 2, 50);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    for (int c = 0; c < 15; ++c) g_sink = g_sink + sqlite3_column_bytes(stmt, c);
  sqlite3_reset(stmt);
}

}  // namespace

int main(int argc, char** argv) {
  int lessons = argc > 1 ? std::atoi(argv[1]) : 10'000;
  std::string pattern = (fs::temp_directory_path() / "tavella-bench-search-XXXXXX").string();
  fs::path root = mkdtemp(pattern.data());
  fs::path data_dir = argc > 2 ? fs::path(argv[2]) : root / "data";

  auto gen_start = Clock::now();
  generate(data_dir / "index.sqlite", lessons);
  double gen_s = since_ms(gen_start) / 1000;

  auto state = tav::AppState::open(data_dir, std::make_unique<tav::platform::MemorySecretStore>());
  if (!state) die("start", state.error());
  tav::commands::Registry registry = tav::commands::build_registry();
  tav::commands::Dispatcher dispatcher(registry, **state);
  tav::transport::Server server(dispatcher, "benchtoken");
  auto port = server.bind(0);
  if (!port) die("bind", port.error());
  std::thread serving([&] { server.run(); });
  while (!server.http().is_running()) std::this_thread::yield();

  httplib::Client client("127.0.0.1", *port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as browsers do
  client.set_default_headers({{"x-tavella-token", "benchtoken"}});
  auto post = [&](const char* cmd, const std::string& body) {
    auto res = client.Post(std::string("/ipc/") + cmd, body, "application/json");
    if (!res || res->status != 200) {
      std::fprintf(stderr, "bench_search: %s failed (%d)\n", cmd, res ? res->status : -1);
      std::exit(1);
    }
    return res->body.size();
  };

  sqlite3* direct = nullptr;
  sqlite3_open_v2((data_dir / "index.sqlite").c_str(), &direct, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(direct, kSearchSql, -1, &stmt, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "bench_search: %s\n", sqlite3_errmsg(direct));
    return 1;
  }

  // Both sides run each query in turn, so that machine noise falls on both.
  std::vector<double> ours, floor;
  for (int round = 0; round < 21; ++round) {
    for (const char* q : kQueries) {
      std::string body = nlohmann::json{{"query", q}}.dump();
      std::string match = *tav::build_fts_query(q);
      auto t0 = Clock::now();
      post("library_search", body);
      double a = since_ms(t0);
      t0 = Clock::now();
      direct_search(stmt, match);
      double b = since_ms(t0);
      if (round == 0) continue;  // warm-up
      ours.push_back(a);
      floor.push_back(b);
    }
  }

  std::vector<double> list_ms;
  std::size_t list_bytes = 0;
  for (int i = 0; i < 21; ++i) {
    auto t0 = Clock::now();
    list_bytes = post("library_list", R"({"all":true})");
    if (i > 0) list_ms.push_back(since_ms(t0));
  }

  sqlite3_finalize(stmt);
  sqlite3_close(direct);
  server.stop();
  serving.join();

  Stats s = stats(ours), d = stats(floor), l = stats(list_ms);
  std::printf("search: %d lessons generated in %.1f s (index %.1f MiB), %zu queries x 20 rounds\n",
              lessons, gen_s, fs::file_size(data_dir / "index.sqlite") / 1048576.0,
              std::size(kQueries));
  std::printf("search: library_search over HTTP  p50 %.2f ms  p95 %.2f ms  (target p95 <= 5 ms)\n",
              s.p50, s.p95);
  std::printf("search: same MATCH with sqlite3   p50 %.2f ms  p95 %.2f ms\n", d.p50, d.p95);
  std::printf("search: ratio p95 %.2f  (target <= 2)\n", s.p95 / d.p95);
  std::printf("search: library_list all          p50 %.2f ms  p95 %.2f ms  (%.1f MiB reply)\n",
              l.p50, l.p95, list_bytes / 1048576.0);

  state->reset();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
