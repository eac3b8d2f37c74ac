#include "engine/net/HttpClient.h"

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace engine::net {

namespace detail {

struct HttpJob {
    enum class Kind { Get, Form, Multipart };
    HttpClient::RequestId id = 0;
    Kind kind = Kind::Get;
    std::string url;
    FormFields fields;
    FilePart file;
};

struct HttpResult {
    HttpClient::RequestId id = 0;
    HttpResponse response;
};

namespace {

constexpr long kMaxRedirects = 5;

bool StartsHttps(const std::string& url) {
    static constexpr char kScheme[] = "https://";
    if (url.size() < sizeof kScheme - 1) return false;
    for (std::size_t i = 0; i + 1 < sizeof kScheme; ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    }
    return true;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One running request and everything curl reads from while it runs.
struct Transfer {
    HttpJob job;
    CURL* easy = nullptr;
    curl_mime* mime = nullptr;
    std::string body;
    std::size_t max_body = 0;
    bool too_large = false;
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (mime) curl_mime_free(mime);
    }
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->max_body) {
        transfer->too_large = true;
        return 0;   // makes curl stop with CURLE_WRITE_ERROR
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Adds the extra trusted certificate to the store curl built from the system's.
CURLcode OnSslContext(CURL*, void* ssl_ctx, void* user) {
    const auto* path = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    return X509_STORE_load_file(store, path->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

std::string Escape(CURL* easy, const std::string& text) {
    char* escaped = curl_easy_escape(easy, text.data(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

}  // namespace

class HttpWorker {
public:
    explicit HttpWorker(HttpOptions options) : options_(std::move(options)) {
        GlobalInit();
        multi_ = curl_multi_init();
        thread_ = std::thread([this] { Run(); });
    }

    ~HttpWorker() {
        stop_ = true;
        curl_multi_wakeup(multi_);
        thread_.join();
        for (auto& [id, transfer] : running_) curl_multi_remove_handle(multi_, transfer->easy);
        running_.clear();
        curl_multi_cleanup(multi_);
    }

    void Submit(HttpJob job) {
        {
            std::lock_guard lock(mutex_);
            submitted_.push_back(std::move(job));
        }
        curl_multi_wakeup(multi_);
    }

    void Cancel(HttpClient::RequestId id) {
        {
            std::lock_guard lock(mutex_);
            cancelled_.push_back(id);
        }
        curl_multi_wakeup(multi_);
    }

    std::deque<HttpResult> Drain() {
        std::lock_guard lock(mutex_);
        return std::exchange(finished_, {});
    }

private:
    void Run() {
        while (!stop_) {
            TakeRequests();
            int running = 0;
            curl_multi_perform(multi_, &running);
            CollectFinished();
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    void TakeRequests() {
        std::deque<HttpJob> jobs;
        std::vector<HttpClient::RequestId> cancels;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(submitted_);
            cancels.swap(cancelled_);
        }
        for (HttpJob& job : jobs) Start(std::move(job));
        for (HttpClient::RequestId id : cancels) {
            if (auto it = running_.find(id); it != running_.end()) {
                curl_multi_remove_handle(multi_, it->second->easy);
                running_.erase(it);
            }
        }
    }

    void Start(HttpJob job) {
        auto transfer = std::make_unique<Transfer>();
        transfer->job = std::move(job);
        transfer->max_body = options_.max_body_bytes;
        CURL* easy = transfer->easy = curl_easy_init();
        if (!easy) return Finish(transfer->job.id, {0, {}, "cannot create an HTTP request"});

        curl_easy_setopt(easy, CURLOPT_URL, transfer->job.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // A request that starts on https follows redirects on https only: no downgrade to plain http.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, StartsHttps(transfer->job.url) ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options_.extra_ca_file.empty()) {
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &options_.extra_ca_file);
        }
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout_s * 1000));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout_s * 1000));
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.max_body_bytes));
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());

        const HttpJob& j = transfer->job;
        if (j.kind == HttpJob::Kind::Form) {
            std::string body;
            for (const auto& [name, value] : j.fields) {
                if (!body.empty()) body += '&';
                body += Escape(easy, name) + '=' + Escape(easy, value);
            }
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
        } else if (j.kind == HttpJob::Kind::Multipart) {
            transfer->mime = curl_mime_init(easy);
            for (const auto& [name, value] : j.fields) {
                curl_mimepart* part = curl_mime_addpart(transfer->mime);
                curl_mime_name(part, name.c_str());
                curl_mime_data(part, value.data(), value.size());
            }
            curl_mimepart* part = curl_mime_addpart(transfer->mime);
            curl_mime_name(part, j.file.field.c_str());
            const CURLcode data = j.file.path.empty() ? curl_mime_data(part, j.file.data.data(), j.file.data.size())
                                                      : curl_mime_filedata(part, j.file.path.c_str());
            if (data != CURLE_OK) {
                return Finish(j.id, {0, {}, "cannot read the file to upload: " + std::string(curl_easy_strerror(data))});
            }
            if (!j.file.filename.empty()) curl_mime_filename(part, j.file.filename.c_str());
            curl_mime_type(part, j.file.content_type.c_str());
            curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer->mime);
        }

        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return Finish(j.id, {0, {}, "cannot start the HTTP request"});
        const HttpClient::RequestId id = j.id;
        running_[id] = std::move(transfer);
    }

    void CollectFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const CURLcode code = message->data.result;
            HttpResponse response;
            if (code == CURLE_OK) {
                curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &response.status);
                response.body = std::move(transfer->body);
            } else if (transfer->too_large || code == CURLE_FILESIZE_EXCEEDED) {
                response.error = "answer body exceeds " + std::to_string(transfer->max_body) + " bytes";
            } else {
                response.error = transfer->error[0] ? transfer->error : curl_easy_strerror(code);
            }
            const HttpClient::RequestId id = transfer->job.id;
            curl_multi_remove_handle(multi_, transfer->easy);
            running_.erase(id);
            Finish(id, std::move(response));
        }
    }

    void Finish(HttpClient::RequestId id, HttpResponse response) {
        std::lock_guard lock(mutex_);
        finished_.push_back({id, std::move(response)});
    }

    const HttpOptions options_;
    CURLM* multi_ = nullptr;
    std::map<HttpClient::RequestId, std::unique_ptr<Transfer>> running_;   // worker thread only
    std::mutex mutex_;
    std::deque<HttpJob> submitted_;
    std::vector<HttpClient::RequestId> cancelled_;
    std::deque<HttpResult> finished_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

}  // namespace detail

HttpClient::HttpClient(HttpOptions options)
    : worker_(std::make_unique<detail::HttpWorker>(std::move(options))) {}

HttpClient::~HttpClient() = default;

HttpClient::RequestId HttpClient::Get(std::string url, Callback done) {
    detail::HttpJob job;
    job.url = std::move(url);
    return Submit(std::move(job), std::move(done));
}

HttpClient::RequestId HttpClient::PostForm(std::string url, FormFields fields, Callback done) {
    detail::HttpJob job;
    job.kind = detail::HttpJob::Kind::Form;
    job.url = std::move(url);
    job.fields = std::move(fields);
    return Submit(std::move(job), std::move(done));
}

HttpClient::RequestId HttpClient::PostMultipart(std::string url, FormFields fields, FilePart file, Callback done) {
    detail::HttpJob job;
    job.kind = detail::HttpJob::Kind::Multipart;
    job.url = std::move(url);
    job.fields = std::move(fields);
    job.file = std::move(file);
    return Submit(std::move(job), std::move(done));
}

HttpClient::RequestId HttpClient::Submit(detail::HttpJob job, Callback done) {
    const RequestId id = next_id_++;
    job.id = id;
    callbacks_[id] = std::move(done);
    worker_->Submit(std::move(job));
    return id;
}

void HttpClient::Cancel(RequestId id) {
    if (callbacks_.erase(id)) worker_->Cancel(id);
}

int HttpClient::Poll() {
    int ran = 0;
    for (detail::HttpResult& result : worker_->Drain()) {
        auto it = callbacks_.find(result.id);
        if (it == callbacks_.end()) continue;   // cancelled
        Callback done = std::move(it->second);
        callbacks_.erase(it);
        if (done) done(result.response);
        ++ran;
    }
    return ran;
}

}  // namespace engine::net
