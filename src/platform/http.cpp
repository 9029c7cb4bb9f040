#include "platform/http.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <mutex>

namespace tav::platform {
namespace {

// How often a transfer wakes to look at the cancel flag.
constexpr int kCancelPollMs = 20;
constexpr long kMaxRedirects = 5;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Where the body goes while it arrives.
struct Sink {
  std::uint64_t max;
  std::uint64_t received = 0;
  bool too_large = false;
  std::string body;
  int fd = -1;  // body_file, when given
  const std::function<void(std::string_view)>* observe = nullptr;
  std::optional<AppError> file_error;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t len = size * count;
  if (sink->received + len > sink->max) {
    sink->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  sink->received += len;
  if (sink->observe && *sink->observe) (*sink->observe)(std::string_view(data, len));
  if (sink->fd < 0) {
    sink->body.append(data, len);
  } else if (auto written = fs().write(sink->fd, std::string_view(data, len)); !written) {
    sink->file_error = written.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return len;
}

struct StoreDeleter {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using StorePtr = std::unique_ptr<X509_STORE, StoreDeleter>;

// How long a built trust store serves before it is built again, so that an
// updated system bundle is picked up (libcurl's own cache keeps a day too).
constexpr auto kStoreLifetime = std::chrono::hours(24);

// A new trust store: libcurl's system CA file and folder, then the extra
// CA certificates (PEM), with the verification flags libcurl sets on the
// stores it builds.
std::expected<StorePtr, std::string> build_store(CURL* h, std::string_view extra_pem) {
  StorePtr store(X509_STORE_new());
  if (!store) return std::unexpected("no memory for the trust store");
  char* ca_file = nullptr;
  char* ca_dir = nullptr;
  curl_easy_getinfo(h, CURLINFO_CAINFO, &ca_file);
  curl_easy_getinfo(h, CURLINFO_CAPATH, &ca_dir);
  if (!ca_file && !ca_dir) return std::unexpected("libcurl names no system CA store");
  if (ca_file && X509_STORE_load_file(store.get(), ca_file) != 1)
    return std::unexpected(std::string("cannot read ") + ca_file);
  if (ca_dir && X509_STORE_load_path(store.get(), ca_dir) != 1)
    return std::unexpected(std::string("cannot read ") + ca_dir);
  if (!extra_pem.empty()) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(extra_pem.data(), static_cast<int>(extra_pem.size())), BIO_free);
    int added = 0;
    while (X509* cert = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr) {
      added += X509_STORE_add_cert(store.get(), cert) == 1;
      X509_free(cert);
    }
    if (added == 0) return std::unexpected("no certificate in the extra CA file");
  }
  X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

// The trust store for `tls`, built on first use and then shared by every
// connection: loading the system bundle costs tens of milliseconds, far more
// than the rest of a connection's setup. Stores are told apart by the extra
// CA file's content, read on each call (it is small), so a changed file is
// never trusted stale. The caller holds its own reference.
std::expected<StorePtr, std::string> shared_store(CURL* h, const TlsConfig& tls) {
  std::string extra_pem;
  if (tls.extra_ca_file) {
    auto read = read_file(*tls.extra_ca_file);
    if (!read) return std::unexpected(read.error().text());
    extra_pem = std::move(*read);
  }
  struct Built {
    StorePtr store;
    std::chrono::steady_clock::time_point at;
  };
  static std::mutex mutex;
  static std::map<std::string, Built, std::less<>> built;  // by extra CA text
  std::lock_guard<std::mutex> lock(mutex);
  auto now = std::chrono::steady_clock::now();
  Built& entry = built[extra_pem];
  if (!entry.store || now - entry.at > kStoreLifetime) {
    auto fresh = build_store(h, extra_pem);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    entry = {std::move(*fresh), now};
  }
  X509_STORE_up_ref(entry.store.get());
  return StorePtr(entry.store.get());
}

// Puts the shared trust store into the connection's TLS context, in place of
// the empty one libcurl made (it is told to load no CA file of its own).
CURLcode use_store(CURL*, void* ssl_ctx, void* user) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(user));
  return CURLE_OK;
}

HttpError error_for(CURLcode code, const Sink& sink, const char* detail) {
  using K = HttpError::Kind;
  std::string message = *detail ? detail : curl_easy_strerror(code);
  if (sink.file_error) return {K::file, sink.file_error->text()};
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) return {K::too_large, message};
  if (code == CURLE_OPERATION_TIMEDOUT) return {K::timeout, message};
  return {K::network, message};
}

// Runs the prepared handle to its end, waking every kCancelPollMs to look at
// the cancel flag. Returns libcurl's result, or nothing when cancelled.
std::optional<CURLcode> perform(CURL* easy, const std::atomic<bool>* cancel) {
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi.get(), easy);
  std::optional<CURLcode> result;
  for (;;) {
    if (cancel && cancel->load()) break;
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      CURLMsg* msg = curl_multi_info_read(multi.get(), &left);
      result = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_FAILED_INIT;
      break;
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  // Removing the handle mid-transfer closes its connection.
  curl_multi_remove_handle(multi.get(), easy);
  return result;
}

}  // namespace

HttpOutcome http_send(const HttpRequest& request, const HttpLimits& limits,
                      const TlsConfig& tls) {
  using K = HttpError::Kind;
  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return std::unexpected(HttpError{K::network, "libcurl could not start"});
  CURL* h = handle.get();
  auto store = shared_store(h, tls);
  if (!store) return std::unexpected(HttpError{K::network, store.error()});

  Sink sink{.max = limits.max_body, .observe = &limits.on_body};
  std::optional<FileHandle> file;
  if (limits.body_file) {
    auto opened = open_file(*limits.body_file, OpenMode::write_truncate);
    if (!opened) return std::unexpected(HttpError{K::file, opened.error().text()});
    file.emplace(std::move(*opened));
    sink.fd = file->fd();
  }

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto add_header = [&](const std::string& line) {
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  };
  for (const auto& [name, value] : request.headers) add_header(name + ": " + value);
  // Big bodies go at once instead of waiting for a "100 Continue".
  add_header("Expect:");
  if (request.method == HttpRequest::Method::post)
    add_header("Content-Type: " + request.content_type);

  char detail[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, limits.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_store);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, store->get());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  if (request.method == HttpRequest::Method::post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  auto code = perform(h, limits.cancel);
  if (!code) return std::unexpected(HttpError{K::cancelled, "cancelled"});
  if (*code != CURLE_OK) return std::unexpected(error_for(*code, sink, detail));
  if (file) {
    if (auto closed = file->close(); !closed)
      return std::unexpected(HttpError{K::file, closed.error().text()});
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{static_cast<int>(status), std::move(sink.body)};
}

}  // namespace tav::platform
