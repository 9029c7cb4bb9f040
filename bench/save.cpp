// Save and open of a generated 20 MB lesson (10,000 strokes of 100 samples)
// through the transport of a running `tavella --serve`, against floors
// measured in the same run on the same file system:
//   save: what a save must do on disk: the new bytes written durably once
//         (temporary file, fsync), the current file kept as the previous
//         revision under a second name (hard link, rename), the new file
//         renamed over the current one, and the folder flushed;
//   open: one read of the file plus one JSON parse by the fastest parser
//         shipped (simdjson; the editable DOM's parse is printed beside it).
// Also the server's peak resident memory during each, against the document.
// The open phase runs against a fresh server on the lessons the save phase
// left, so that its peak holds nothing kept from the saves.
// Usage: bench_save save|open <server-url> <server-pid> <scratch-dir>
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <sstream>
#include <string>
#include <vector>

#include "lesson_doc.h"
#include "measure.h"

using Json = nlohmann::json;
using bench::Clock;
using bench::median;
using bench::ms_since;
using bench::reset_peak;

namespace {

constexpr int kRuns = 7;
const std::string kId = "les_bench0000000000000";

// The floor of one save of `bytes` as `name` in `dir`, whose current file
// becomes `name`.prev.
void save_floor(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::string current = dir + "/" + name, tmp = current + ".tmp", prev = dir + "/" + name + ".prev",
              prev_tmp = prev + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  for (size_t off = 0; off < bytes.size();) off += ::write(fd, bytes.data() + off, bytes.size() - off);
  ::fsync(fd);
  ::close(fd);
  ::unlink(prev_tmp.c_str());
  ::link(current.c_str(), prev_tmp.c_str());
  ::rename(prev_tmp.c_str(), prev.c_str());
  ::rename(tmp.c_str(), current.c_str());
  int d = ::open(dir.c_str(), O_RDONLY);
  ::fsync(d);
  ::close(d);
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Milliseconds of each of kRuns calls of `f`.
template <class F>
std::vector<double> timed(F&& f) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    auto t = Clock::now();
    f();
    times.push_back(ms_since(t));
  }
  return times;
}

// The server's peak resident memory since the last reset_peak, as a line.
void print_peak(const char* what, const std::string& pid, double doc_mib) {
  double peak = bench::status_mib(pid, "VmHWM:");
  std::printf("peak resident memory of the server during %s: %.0f MiB (%.1f x document; target <= 8 x)\n", what, peak,
              peak / doc_mib);
}

}  // namespace

int main(int argc, char** argv) {
  std::string phase = argc == 5 ? argv[1] : "";
  if (phase != "save" && phase != "open") {
    std::fprintf(stderr, "usage: bench_save save|open <server-url> <server-pid> <scratch-dir>\n");
    return 2;
  }
  std::string url = argv[2], pid = argv[3], scratch = argv[4];
  std::string token = url.substr(url.find("#k=") + 3);
  int port = std::stoi(url.substr(url.rfind(':') + 1));
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(120, 0);
  client.set_write_timeout(120, 0);
  httplib::Headers auth{{"x-tavella-token", token}};
  auto call = [&](const char* cmd, const std::string& body) {
    auto res = client.Post((std::string("/ipc/") + cmd).c_str(), auth, body, "application/json");
    if (!res || res->status != 200) {
      std::fprintf(stderr, "%s failed: %s\n", cmd, res ? res->body.c_str() : "no answer");
      std::exit(1);
    }
    return res->body.size();
  };

  if (phase == "save") {
    std::string doc = bench::lesson_json(kId, 10'000);
    double doc_mib = doc.size() / 1048576.0;
    std::string save_body = Json{{"id", kId}, {"json", doc}}.dump();
    call("lesson_save", save_body);  // warm-up: the lesson exists, saves keep a previous copy
    reset_peak(pid);
    auto save = timed([&] { call("lesson_save", save_body); });
    save_floor(scratch, "floor.json", doc);  // the floor's file exists, as the lesson does
    auto floor = timed([&] { save_floor(scratch, "floor.json", doc); });
    std::printf("document: %.1f MiB, 10,000 strokes x 100 samples\n", doc_mib);
    std::printf("lesson_save: median %.0f ms; floor (one durable write, the previous revision linked, the renames,"
                " the folder flushed) %.0f ms; ratio %.2f (target <= 2.5)\n",
                median(save), median(floor), median(save) / median(floor));
    print_peak("the saves", pid, doc_mib);
    return 0;
  }

  std::string lesson_file = scratch + "/app.tavella.Tavella/lessons/" + kId + "/lesson.json";
  double doc_mib = std::ifstream(lesson_file, std::ios::binary | std::ios::ate).tellg() / 1048576.0;
  std::string open_body = Json{{"id", kId}}.dump();
  call("lesson_open", open_body);  // warm-up
  reset_peak(pid);
  auto open = timed([&] { call("lesson_open", open_body); });
  print_peak("the opens (a fresh server)", pid, doc_mib);
  auto open_floor = timed([&] {
    simdjson::dom::parser parser;
    simdjson::dom::element parsed;
    if (parser.load(lesson_file).get(parsed)) std::exit(1);
  });
  auto open_editable = timed([&] { Json parsed = Json::parse(read_all(lesson_file)); });
  std::printf("lesson_open: median %.0f ms; floor (read + parse) %.0f ms; ratio %.2f (target <= 4);"
              " read + editable parse %.0f ms\n",
              median(open), median(open_floor), median(open) / median(open_floor), median(open_editable));
}
