// transfer-bench-server FOLDER
// Serves the regular files of FOLDER at /NAME on 127.0.0.1 with a port chosen by the
// system, reading each file from disk piece by piece so that the server's memory does
// not grow with the file. Prints "listening on http://127.0.0.1:PORT" and runs until
// it is ended.
#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: transfer-bench-server FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    httplib::Server server;
    server.Get(R"(/([^/]+))", [&folder](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1];
        int fd = ::open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (name == "." || name == ".." || fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (fd >= 0) ::close(fd);
            response.status = 404;
            return;
        }
        auto piece = std::make_shared<std::vector<char>>(256 * 1024);
        response.set_content_provider(
            static_cast<std::size_t>(info.st_size), "application/octet-stream",
            [fd, piece](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::size_t want = std::min(length, piece->size());
                ssize_t got = ::pread(fd, piece->data(), want, static_cast<off_t>(offset));
                return got > 0 && sink.write(piece->data(), static_cast<std::size_t>(got));
            },
            [fd](bool) { ::close(fd); });
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "transfer-bench-server: cannot bind\n");
        return 1;
    }
    std::printf("listening on http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
