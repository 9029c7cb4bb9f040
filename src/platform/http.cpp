#include "platform/http.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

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
  if (sink->fd < 0) {
    sink->body.append(data, len);
  } else if (auto written = fs().write(sink->fd, std::string_view(data, len)); !written) {
    sink->file_error = written.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return len;
}

// Adds the certificates of the extra CA file to the connection's trust store,
// beside the system store curl has already loaded.
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  const auto* file = static_cast<const Path*>(user);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(file->c_str(), "r"), BIO_free);
  if (!bio) return CURLE_SSL_CACERT_BADFILE;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    added += X509_STORE_add_cert(store, cert) == 1;
    X509_free(cert);
  }
  return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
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

  Sink sink{.max = limits.max_body};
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
  if (tls.extra_ca_file) {
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &*tls.extra_ca_file);
  }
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
