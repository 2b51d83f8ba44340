#include "tools/demoserver/DemoServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>

#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"
#include "platform/signing/Signing.h"
#include "tools/demoserver/Catalogue.h"

namespace relaydesk::demoserver {
namespace {

// Sends a file of the folder piece by piece, so that a large file is never held in
// memory, and no faster than `bytesPerSecond` when that is set. The pace is kept
// against the time the reply started: each piece waits until the bytes sent so far are
// due, so the time spent sending (or waiting for the processor on a busy machine) is
// not added to the pauses and the file goes out at the rate, not below it. A
// `dropAfter` other than 0 breaks the response off after that many bytes. A Range
// request is answered with that part of the file (the HTTP library applies the range
// to the provider).
void SendFile(const std::string& path, std::size_t bytesPerSecond, std::size_t dropAfter,
              httplib::Response& response) {
    auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
    stream->seekg(0, std::ios::end);
    const std::size_t size = static_cast<std::size_t>(stream->tellg());
    // The validator a client resumes against: the file's size and modification time.
    struct stat info {};
    ::stat(path.c_str(), &info);
    response.set_header("ETag", "\"" + std::to_string(size) + "-" + std::to_string(info.st_mtim.tv_sec) + "." +
                                    std::to_string(info.st_mtim.tv_nsec) + "\"");
    const std::size_t piece =
        bytesPerSecond == 0 ? 64 * 1024 : std::clamp<std::size_t>(bytesPerSecond / 20, 1, 64 * 1024);
    auto sent = std::make_shared<std::size_t>(0);
    const auto start = std::chrono::steady_clock::now();
    response.set_content_provider(
        size, "application/octet-stream",
        [stream, piece, bytesPerSecond, dropAfter, sent, start](std::size_t offset, std::size_t length,
                                                                httplib::DataSink& sink) {
            std::size_t want = std::min(piece, length);
            if (dropAfter != 0) {
                if (*sent >= dropAfter) return false;  // the connection is closed mid-body
                want = std::min(want, dropAfter - *sent);
            }
            std::vector<char> buffer(want);
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const std::size_t got = static_cast<std::size_t>(stream->gcount());
            if (got == 0) return false;
            if (!sink.write(buffer.data(), got)) return false;
            *sent += got;
            if (bytesPerSecond != 0) {
                const auto due = static_cast<std::uint64_t>(*sent);
                std::this_thread::sleep_until(start + std::chrono::microseconds(due * 1000000 / bytesPerSecond));
            }
            return true;
        });
}

}  // namespace

// The SHA-256 of the served files, taken once for each version of a file (its size and
// modification time): a list request then costs no pass over files of hundreds of
// megabytes, which would otherwise be counted against the wizard that asked.
class FileDigests {
public:
    signing::Digest Of(const std::string& path) {
        const std::uintmax_t size = std::filesystem::file_size(path);
        const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path);
        {
            std::lock_guard<std::mutex> lock(lock_);
            auto known = known_.find(path);
            if (known != known_.end() && known->second.size == size && known->second.modified == modified)
                return known->second.digest;
        }
        const signing::Digest digest = signing::DigestOfFile(path);
        std::lock_guard<std::mutex> lock(lock_);
        known_[path] = {size, modified, digest};
        return digest;
    }

private:
    struct Known {
        std::uintmax_t size;
        std::filesystem::file_time_type modified;
        signing::Digest digest;
    };
    std::mutex lock_;
    std::map<std::string, Known> known_;
};

namespace {

// Adds SHA256, SIGNATURE and SIZE to every application file of the page that lies in
// the folder, signed with the catalogue's secret key.
void SignPage(const std::string& folder, const Catalogue& catalogue, CataloguePage& page, FileDigests& digests) {
    std::string keyFile = catalogue.signingKeyFile;
    if (keyFile.front() != '/') keyFile = folder + "/" + keyFile;
    const std::string secretKey = signing::ReadKeyFile(keyFile);
    for (CatalogueFile& file : page.files) {
        std::optional<std::string> path = files::ResolveInDirectory(folder, file.name);
        if (file.kind != "Application" || !path || !files::Exists(*path)) continue;
        const signing::Digest digest = digests.Of(*path);
        file.sha256 = signing::DigestToHex(digest);
        file.signature = signing::Sign(secretKey, file.name,
                                       file.version1 + "." + file.version2 + "." + file.version3, digest);
        file.size = std::to_string(std::filesystem::file_size(*path));
    }
}

}  // namespace

DemoServer::DemoServer(ServerOptions options, Log log)
    : options_(std::move(options)),
      log_(std::move(log)),
      digests_(std::make_unique<FileDigests>()),
      server_(std::make_unique<httplib::Server>()) {}

DemoServer::~DemoServer() { Stop(); }

int DemoServer::Start() {
    httplib::Server& server = *server_;

    auto answerPage = [this](bool upgrade) {
        return [this, upgrade](const httplib::Request& request, httplib::Response& response) {
            try {
                const Catalogue catalogue = ParseCatalogue(
                    files::ReadAllText(options_.folder + "/" + options_.catalogue));
                CataloguePage page = upgrade ? catalogue.upgrade : catalogue.install;
                if (!catalogue.signingKeyFile.empty()) SignPage(options_.folder, catalogue, page, *digests_);
                const std::string body = BuildReply(catalogue, page);
                if (!options_.replySecretKey.empty()) {
                    response.set_header("Relaydesk-Key", options_.certificate);
                    response.set_header("Relaydesk-Signature",
                                        signing::SignReply(options_.replySecretKey,
                                                           request.get_param_value("Nonce"), body));
                }
                response.set_content(body, "text/xml");
            } catch (const RuntimeError& failure) {
                response.status = 500;
                response.set_content("catalogue unusable: " + failure.description() + "\n", "text/plain");
            } catch (const std::exception& failure) {
                response.status = 500;
                response.set_content(std::string("catalogue unusable: ") + failure.what() + "\n", "text/plain");
            }
        };
    };
    server.Get(options_.installPage, answerPage(false));
    server.Get(options_.upgradePage, answerPage(true));
    server.Get(options_.filesPath + "/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
        std::optional<std::string> path = files::ResolveInDirectory(options_.folder, request.matches[1].str());
        if (!path || !files::Exists(*path)) {
            response.status = 404;
            response.set_content("no such file\n", "text/plain");
            return;
        }
        std::size_t dropAfter = 0;
        if (options_.dropAfter != 0) {
            std::lock_guard lock(dropLock_);
            int& dropped = drops_[*path];
            if (dropped < options_.dropsPerFile) {
                ++dropped;
                dropAfter = options_.dropAfter;
            }
        }
        SendFile(*path, options_.bytesPerSecond, dropAfter, response);
    });
    server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        const std::size_t length = response.content_provider_ ? response.content_length_ : response.body.size();
        std::string line = request.method + " " + request.target + " -> " + std::to_string(response.status) +
                           " (" + std::to_string(length) + " bytes)";
        if (response.status >= 500) line += " " + response.body.substr(0, response.body.find('\n'));
        std::lock_guard lock(logLock_);
        if (log_) log_(line);
    });

    port_ = options_.port == 0 ? server.bind_to_any_port("127.0.0.1")
                               : (server.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
    if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1 port " + std::to_string(options_.port));
    thread_ = std::thread([&server] { server.listen_after_bind(); });
    // A stop that came before the thread entered its loop would be lost.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void DemoServer::Stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string DemoServer::BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace relaydesk::demoserver
