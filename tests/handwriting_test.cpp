// Handwriting recognition: the service over a stand-in engine (limits,
// lenient reading, failure mapping), the command glue, the busy limit
// through the real server, and the Tesseract engine on small pictures.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <atomic>
#include <thread>
#include <fstream>
#include <future>

#include "commands/handwriting_cmd.h"
#include "loopback.h"
#include "platform/ocr.h"
#include "services/handwriting.h"

namespace fs = std::filesystem;
using namespace tav;
using namespace tav::commands;
using namespace std::chrono_literals;
using handwriting::Recognizer;

namespace {

// An engine that records its calls and answers with a fixed reply.
struct FakeEngine {
  // The default reply fills every field the service reads, so any test that keeps it gets a
  // successful recognition.
  std::string reply = R"({"text":"x","candidates":["x"],"confidence":0.5,"engine":"tesseract"})";
  // The counters are atomic because the engine may be called on server threads while the test
  // thread reads them.
  std::atomic<int> calls = 0;
  // Holds the correction flag of the latest call only; the header test reads it after each
  // dispatch to see what the command passed down.
  std::atomic<bool> last_correction = false;

  // The lambda captures this, so the FakeEngine must outlive every Recognizer built over it; each
  // test keeps it on its own stack for the whole case.
  platform::ocr::Engine engine() {
    // The picture bytes are ignored; only the flag is recorded, and every call returns the same
    // reply text.
    return [this](std::string_view, bool correction) {
      ++calls;
      last_correction = correction;
      return reply;
    };
  }
};

// The second callable always answers true; register_handwriting_commands takes the recogniser as a
// shared_ptr, hence make_shared.
std::shared_ptr<Recognizer> over(FakeEngine& fake) {
  return std::make_shared<Recognizer>(fake.engine(), [] { return true; });
}

// A missing fixture yields an empty string, since the stream fails and the iterator range is
// empty; callers assert non-empty before use.
std::string read_fixture(const char* name) {
  std::ifstream in(fs::path(TAVELLA_SOURCE_DIR) / "tests/fixtures/handwriting" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// pixWriteMem allocates the buffer, which is copied into the string and then released with
// lept_free. EXPECT rather than ASSERT is used because gtest's ASSERT cannot return a value from
// this function.
std::string png_of(Pix* pix) {
  l_uint8* data = nullptr;
  size_t size = 0;
  EXPECT_EQ(pixWriteMem(&data, &size, pix, IFF_PNG), 0);
  std::string out(reinterpret_cast<char*>(data), size);
  lept_free(data);
  return out;
}

// A white picture of the given size.
std::string blank_png(int w, int h) {
  // An 8-bit grey picture; pixSetAll sets every bit, so each pixel becomes 255, which is white.
  Pix* pix = pixCreate(w, h, 8);
  pixSetAll(pix);
  std::string png = png_of(pix);
  pixDestroy(&pix);
  return png;
}

// The same picture flattened onto white, without its alpha channel.
std::string on_white(const std::string& png) {
  // The fixture is decoded with its alpha channel and blended over one uniform white colour; both
  // Pix are destroyed only after the result is encoded.
  Pix* rgba = pixReadMem(reinterpret_cast<const l_uint8*>(png.data()), png.size());
  Pix* flat = pixAlphaBlendUniform(rgba, 0xffffff00);
  std::string out = png_of(flat);
  pixDestroy(&flat);
  pixDestroy(&rgba);
  return out;
}

}  // namespace

// Each case feeds one raw engine reply through Recognizer::recognize and checks either the JSON
// the command would send or the mapped error.
TEST(HandwritingService, EngineRepliesAreReadLenientlyAndFailuresMapped) {
  struct Case {
    const char* reply;
    // Success: the reply as the command writes it, without latencyMs.
    const char* result;
    // Failure: code and message.
    const char* code;
    const char* message;
  };
  const char* lang = "Máy chưa cài dữ liệu nhận dạng chữ Tiếng Việt (gói tesseract-ocr-vie). Cài gói đó rồi thử "
                     "lại; nét viết gốc vẫn được giữ.";
  // Extra members are dropped, missing or mistyped members fall back to defaults, and non-string
  // candidates are skipped. An error text the service does not recognise gets the generic E_INPUT
  // message, so the engine's own wording is not shown.
  const Case cases[] = {
      {R"({"text":"a b","candidates":["a b","a h"],"confidence":0.75,"engine":"tesseract","x":1})",
       R"({"text":"a b","candidates":["a b","a h"],"confidence":0.75,"engine":"tesseract"})", nullptr, nullptr},
      {"{}", R"({"text":"","candidates":[],"confidence":0.0,"engine":"tesseract"})", nullptr, nullptr},
      {R"({"text":5,"candidates":["ok",3],"confidence":"high","engine":null})",
       R"({"text":"","candidates":["ok"],"confidence":0.0,"engine":"tesseract"})", nullptr, nullptr},
      {R"({"error":"/usr/share/tessdata: secret detail"})", nullptr, "E_INPUT", "Không nhận dạng được ảnh nét viết"},
      {R"({"error":"E_LANG_UNAVAILABLE: vie"})", nullptr, "E_LANG_UNAVAILABLE", lang},
      {R"({"error":"Nền tảng này chưa có OCR"})", nullptr, "E_UNSUPPORTED", "Nền tảng này chưa có OCR cục bộ"},
      {R"({"error":"E_TOO_LARGE"})", nullptr, "E_TOO_LARGE", "Ảnh nét viết quá lớn"},
      {R"({"error":42,"text":"x"})", nullptr, "E_INPUT", "Không nhận dạng được ảnh nét viết"},
      {"not json at all", nullptr, "E_INPUT", "Không nhận dạng được ảnh nét viết"},
      {"[1,2]", nullptr, "E_INPUT", "Không nhận dạng được ảnh nét viết"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    FakeEngine fake;
    fake.reply = c.reply;
    // Four bytes are non-empty and under the size limit, so the call reaches the fake engine.
    auto got = over(fake)->recognize("png", false);
    if (c.result) {
      ASSERT_TRUE(got) << got.error().text();
      handwriting::OJson json = to_json(*got);
      // latencyMs depends on timing, so it is removed before the exact text comparison.
      json.erase("latencyMs");
      EXPECT_EQ(json.dump(), c.result);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(code_text(got.error().code), c.code);
      EXPECT_EQ(got.error().message, c.message);
      // None of these failures is retryable, unlike the busy error in the server test.
      EXPECT_FALSE(got.error().retryable);
      // Only the language failure carries a lang detail, and it holds vi-VN.
      bool lang_detail = got.error().detail.contains("lang");
      EXPECT_EQ(lang_detail, std::string_view(c.code) == "E_LANG_UNAVAILABLE");
      if (lang_detail) {
        EXPECT_EQ(std::get<std::string>(got.error().detail.at("lang")), "vi-VN");
      }
    }
  }
}

TEST(HandwritingService, SizeLimitsAreCheckedBeforeTheEngine) {
  struct Case {
    std::size_t bytes;
    const char* code;  // nullptr: accepted
    const char* message;
  };
  // The three boundaries: empty, exactly the maximum, and one byte over.
  const Case cases[] = {{0, "E_INPUT", "Ảnh nét viết trống"},
                        {handwriting::kMaxPngBytes, nullptr, nullptr},
                        {handwriting::kMaxPngBytes + 1, "E_TOO_LARGE", "Ảnh nét viết quá lớn"}};
  for (const Case& c : cases) {
    FakeEngine fake;
    // The bytes are not a PNG, but the fake never decodes them, so only the size decides the
    // outcome.
    auto got = over(fake)->recognize(std::string(c.bytes, 'p'), false);
    // A refused size never reaches the engine: calls stays 0, and an accepted one makes exactly 1
    // call.
    EXPECT_EQ(fake.calls.load(), c.code ? 0 : 1) << c.bytes;
    if (c.code) {
      ASSERT_FALSE(got);
      EXPECT_EQ(code_text(got.error().code), c.code);
      EXPECT_EQ(got.error().message, c.message);
    } else {
      EXPECT_TRUE(got);
    }
  }
}

TEST(HandwritingCommands, FormulaHeaderTurnsCorrectionOffOnlyForExactlyOne) {
  tav::testing::TempDir tmp;
  auto state = std::move(*AppState::open(tmp.path() / "data", std::make_unique<platform::MemorySecretStore>()));
  FakeEngine fake;
  Registry registry = build_registry();
  register_handwriting_commands(registry, over(fake));
  Dispatcher dispatcher{registry, *state};
  auto recognize = [&](std::optional<std::string> header, bool json_body = false) {
    HeaderLookup lookup = [header](std::string_view name) -> std::optional<std::string> {
      return name == "x-formula" ? header : std::nullopt;
    };
    return dispatcher.dispatch(Incoming{"hw_recognize", json_body, "png bytes", lookup});
  };
  // Only the exact value 1 turns correction off; true, 01, a missing header and 1 with a trailing
  // space all leave it on.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"1", false}, {"true", true}, {"01", true}, {std::nullopt, true}, {"1 ", true}};
  for (const auto& [header, correction] : cases) {
    Outcome out = recognize(header);
    EXPECT_EQ(out.kind, Outcome::json) << out.body;
    EXPECT_EQ(fake.last_correction.load(), correction) << header.value_or("(none)");
  }
  // A JSON body is refused with an error outcome carrying the binary-PNG message, even with the
  // formula header set.
  Outcome json_body = recognize("1", true);
  ASSERT_EQ(json_body.kind, Outcome::error);
  EXPECT_EQ(handwriting::OJson::parse(json_body.body)["message"], "Cần ảnh PNG dạng nhị phân");

  Outcome caps = dispatcher.dispatch(Incoming{"hw_capabilities", true, "{}", [](std::string_view) {
                                                return std::optional<std::string>();
                                              }});
  // The reply is compared as exact text, so the order of its members matters as well as their
  // values.
  EXPECT_EQ(caps.body,
            R"({"platform":"linux","localEngine":"tesseract","supportsVietnameseLocal":true,)"
            R"("supportsTopCandidates":true,"supportsSmartScriptNative":false})");
}

namespace {

// An engine that waits until released, counting the calls inside it.
struct BlockedEngine {
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  bool released = false;

  // Each call increments inside and notifies, so the test can wait for a count, then blocks until
  // released is set; once set, every later call returns at once.
  std::string operator()() {
    std::unique_lock lock(mutex);
    ++inside;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return R"({"text":"ok"})";
  }
};

Registry with_recognizer(std::shared_ptr<Recognizer> recognizer) {
  Registry registry = build_registry();
  register_handwriting_commands(registry, std::move(recognizer));
  return registry;
}

// The blocked engine and recogniser live in a base listed before LoopbackTest: bases are built in
// declaration order, so recognizer exists when the LoopbackTest constructor receives it.
struct BlockedRecognizer {
  std::shared_ptr<BlockedEngine> blocked = std::make_shared<BlockedEngine>();
  // The lambda holds its own shared_ptr to the engine, keeping it alive as long as the recogniser.
  std::shared_ptr<Recognizer> recognizer = std::make_shared<Recognizer>(
      [engine = blocked](std::string_view, bool) { return (*engine)(); }, [] { return true; });
};

// The server with a recogniser over the blocked engine (made first, as a base).
struct HandwritingIpc : BlockedRecognizer, tav::testing::LoopbackTest {
  // References into the blocked engine; they must be used under mutex, as the engine reads them
  // under it.
  std::mutex& mutex = blocked->mutex;
  std::condition_variable& changed = blocked->changed;
  int& inside = blocked->inside;
  bool& released = blocked->released;

  HandwritingIpc() : LoopbackTest(with_recognizer(recognizer)) {}

  // Setting the flag under the lock means no blocked call can miss the notification between its
  // check and its wait.
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  // An octet-stream body reaches the command as binary, which is what recognition requires.
  httplib::Result recognize(httplib::Client& client) {
    return client.Post("/ipc/hw_recognize", auth(), "png", "application/octet-stream");
  }
};

}  // namespace

TEST_F(HandwritingIpc, TwoRunFourWaitTheNextIsBusyAndTheLibraryStillAnswers) {
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < 6; ++i)
    calls.push_back(std::async(std::launch::async, [&] {
      httplib::Client client("127.0.0.1", server_->port());
      auto reply = recognize(client);
      return reply ? reply->body : std::string("no reply");
    }));
  {
    std::unique_lock lock(mutex);
    // Two calls inside the engine at once is the number that run together; the rest must queue.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inside == 2; }));
  }
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // The waiting count is polled, not waited on, because it lives in the recogniser; the loop gives
  // up after 10 seconds.
  while (recognizer->load().waiting < 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(recognizer->load().waiting, 4u);

  httplib::Client quick("127.0.0.1", server_->port());
  quick.set_read_timeout(5s);
  // With recognition saturated, another command still answers 200, so it does not wait behind the
  // queue.
  auto list = quick.Post("/ipc/library_list", auth(), R"({"folderId":null,"all":true})", "application/json");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);

  // A seventh recognition, with two running and four queued, is refused at once with a retryable
  // E_BUSY.
  auto busy = recognize(quick);
  ASSERT_TRUE(busy);
  auto error = handwriting::OJson::parse(busy->body);
  EXPECT_EQ(error["code"], "E_BUSY");
  EXPECT_EQ(error["retryable"], true);

  // After release each queued call enters the engine in turn, so inside ends at 6 and all six read
  // ok.
  release();
  for (auto& call : calls) EXPECT_EQ(handwriting::OJson::parse(call.get())["text"], "ok");
  EXPECT_EQ(inside, 6);
}

TEST(PngHeader, SizeIsReadWithoutDecoding) {
  std::string png = blank_png(300, 120);
  auto size = platform::ocr::png_size(png);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 300u);
  EXPECT_EQ(size->height, 120u);
  // A GIF signature is refused, and so is a PNG cut to 20 bytes, which ends before the height
  // field.
  EXPECT_FALSE(platform::ocr::png_size("GIF89a........................"));
  EXPECT_FALSE(platform::ocr::png_size(png.substr(0, 20)));
}

namespace {

// One engine set for every real-engine test: loading takes a while.
platform::ocr::Tesseract& engine() {
  // A function-local static is built once on first use; C++ makes that first construction
  // thread-safe.
  static platform::ocr::Tesseract tesseract;
  return tesseract;
}

// Correction defaults to true, which is text mode; false asks for a formula reading.
handwriting::OJson read(std::string_view png, bool correction = true) {
  return handwriting::OJson::parse(engine().recognize_png(png, correction));
}

}  // namespace

TEST(TesseractEngine, BlankPageNotAPngAndAHugeDeclaredSize) {
  // A white page gives the same empty reply as the service's defaults, not an error.
  EXPECT_EQ(read(blank_png(400, 200)).dump(),
            R"({"text":"","candidates":[],"confidence":0.0,"engine":"tesseract"})");
  EXPECT_TRUE(read("plain text, not a picture").contains("error"));

  // A small file declaring 100,000 × 100,000 pixels is refused from its header.
  std::string huge = blank_png(8, 8);
  // In a PNG, width and height sit at offsets 16 and 20: an 8-byte signature, a 4-byte chunk
  // length and the 4-byte IHDR type come first. The bytes are big-endian, as PNG stores them.
  for (int at : {16, 20}) {
    const unsigned char side[4] = {0x00, 0x01, 0x86, 0xA0};
    huge.replace(at, 4, reinterpret_cast<const char*>(side), 4);
  }
  auto reply = read(huge);
  ASSERT_TRUE(reply.contains("error")) << reply.dump();
  // map_failure turns the engine's error text into E_TOO_LARGE, the same code the service gives
  // oversized uploads.
  EXPECT_EQ(handwriting::map_failure(reply["error"].get<std::string>()).code, ErrorCode::E_TOO_LARGE);
}

TEST(TesseractEngine, InkOnTransparentReadsLikeInkOnWhite) {
  std::string transparent = read_fixture("ink-one-line.png");
  ASSERT_FALSE(transparent.empty());
  auto a = read(transparent);
  auto b = read(on_white(transparent));
  EXPECT_EQ(a["text"], "Hà Nội 2026") << a.dump();
  EXPECT_EQ(a["text"], b["text"]);
  // The confidence must lie in (0.5, 1], and the first candidate must repeat the chosen text.
  EXPECT_GT(a["confidence"].get<double>(), 0.5);
  EXPECT_LE(a["confidence"].get<double>(), 1.0);
  EXPECT_EQ(a["candidates"][0], a["text"]);
}

// The engine's OpenMP sections would start helper threads for each call; a
// reading runs on its one thread.
TEST(TesseractEngine, AReadingRunsOnOneThread) {
  // Each entry under /proc/self/task is one thread of this process, so the count is the live
  // thread total on Linux.
  auto threads = [] {
    auto tasks = fs::directory_iterator("/proc/self/task");
    return static_cast<int>(std::distance(fs::begin(tasks), fs::end(tasks)));
  };
  std::string png = read_fixture("ink-two-lines.png");
  // The first reading loads the engine, so threads it starts for good are counted in before.
  read(png);  // the engine loaded
  int before = threads();
  std::atomic<bool> done = false;
  std::atomic<int> most = 0;
  // The watcher samples every 200 microseconds and keeps the highest count seen during the three
  // readings.
  std::thread watcher([&] {
    while (!done) {
      most = std::max(most.load(), threads());
      std::this_thread::sleep_for(200us);
    }
  });
  for (int i = 0; i < 3; ++i) read(png);
  done = true;
  watcher.join();
  EXPECT_LE(most, before + 2);  // the watcher and the reading thread
}

TEST(TesseractEngine, LinesComeTopToBottom) {
  // Formula mode is used so the second line's digits are not corrected; lines are joined with a
  // newline, top line first.
  auto reply = read(read_fixture("ink-two-lines.png"), false);
  std::string text = reply["text"];
  EXPECT_TRUE(text.starts_with("Bài toán\n") && text.ends_with("12")) << reply.dump();
}

TEST(TesseractEngine, AFolderWithoutVietnameseIsReportedAsSuch) {
  tav::testing::TempDir tmp;
  // Only the English data is copied, so the folder lacks Vietnamese while the engine can still
  // load.
  fs::copy_file(platform::ocr::default_data_dir() / "eng.traineddata", tmp.path() / "eng.traineddata");
  platform::ocr::Tesseract english_only(tmp.path());
  EXPECT_FALSE(english_only.has_vietnamese());
  auto reply = handwriting::OJson::parse(english_only.recognize_png(blank_png(50, 50), true));
  ASSERT_TRUE(reply.contains("error"));
  AppError mapped = handwriting::map_failure(reply["error"].get<std::string>());
  EXPECT_EQ(mapped.code, ErrorCode::E_LANG_UNAVAILABLE);
  // The shared engine on the default folder does have Vietnamese, so the failure above comes from
  // the folder alone.
  EXPECT_TRUE(engine().has_vietnamese());
}

TEST(TesseractEngine, FormulaModeWritesARaisedDigitAsASuperscript) {
  std::string png = read_fixture("formula-x-squared.png");
  std::string formula = read(png, false)["text"];
  std::erase(formula, ' ');  // spacing means nothing in a formula
  EXPECT_EQ(formula, "x^2+1=0");
  // Text mode reads the line as it stands, and accents never count as scripts.
  EXPECT_EQ(read(png, true)["text"].get<std::string>().find('^'), std::string::npos);
  // Formula mode on Vietnamese text still keeps the tone marks and writes no carets.
  EXPECT_EQ(read(read_fixture("ink-one-line.png"), false)["text"], "Hà Nội 2026");
}
