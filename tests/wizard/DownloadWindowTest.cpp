// The download window against a loopback server whose answers the test shapes.
#include <httplib.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/signing/Signing.h"
#include "tests/wizard/WizardFixture.h"
#include "wizard/DownloadStopReason.h"
#include "wizard/frmDownload.h"

namespace relaydesk::wizard::testing {
namespace {

std::string Body(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('A' + i % 26);
    return body;
}

// The body in the chunked transfer coding, which gives no "Content-length" of its own.
void SendChunked(httplib::Response& response, std::string body) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [body = std::move(body)](std::size_t, httplib::DataSink& sink) {
                                              sink.write(body.data(), body.size());
                                              sink.done();
                                              return true;
                                          });
}

// Another version of a file: lower-case letters where Body has capitals.
std::string Later(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
    return body;
}

// Does `action` once, at the first look (every 20 ms, from the event loop the window
// runs) at which `ready` holds.
class OnceWhen {
public:
    OnceWhen(std::function<bool()> ready, std::function<void()> action) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, ready = std::move(ready), action = std::move(action)] {
            if (done_ || !ready()) return;
            done_ = true;
            action();
        });
        timer_.start();
    }
    bool done() const { return done_; }

private:
    QTimer timer_;
    bool done_ = false;
};

class DownloadWindow : public WizardFixture {
protected:
    void SetUp() override {
        http.Get("/files/(\\d+)\\.bin", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(Body(std::stoul(request.matches[1].str())), "application/octet-stream");
        });
        http.Get("/files/NoLength.bin", [](const httplib::Request&, httplib::Response& response) {
            SendChunked(response, Body(3000));
        });
        // A 3000-byte body, chunked, with the status and "Content-length" text the
        // query asks for.
        http.Get("/shaped/Shaped.bin", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.get_param_value("status"));
            if (request.has_param("length")) response.set_header("Content-Length", request.get_param_value("length"));
            SendChunked(response, Body(3000));
        });
        http.Get("/files/Missing.exe", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("<html>Not Found</html>", "text/html");
        });
        // One chunk, then nothing until the test lets go.
        http.Get("/files/Slow.bin", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(100000, "application/octet-stream",
                                          [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset == 0) {
                                                  const std::string first = Body(1024);
                                                  return sink.write(first.data(), first.size());
                                              }
                                              std::unique_lock<std::mutex> lock(slowMutex);
                                              slowReleased.wait_for(lock, std::chrono::seconds(10),
                                                                    [this] { return slowDone; });
                                              return false;
                                          });
        });
        // Breaks off after 2000 bytes for the first `drops` responses; a request for the
        // rest is answered by the HTTP library's Range support.
        http.Get("/files/Drop.bin", [this](const httplib::Request&, httplib::Response& response) {
            const bool breaks = dropResponses.fetch_add(1) < drops;
            auto sent = std::make_shared<std::size_t>(0);
            response.set_header("ETag", "\"drop-1\"");
            response.set_content_provider(
                kDropSize, "application/octet-stream",
                [breaks, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (breaks && *sent >= 2000) return false;
                    const std::string body = Body(kDropSize);
                    const std::size_t count = std::min<std::size_t>(length, breaks ? 2000 - *sent : 65536);
                    *sent += count;
                    return sink.write(body.data() + offset, count);
                });
        });
        // No ETag and no Last-Modified: the first response breaks off after 100000 bytes
        // of one version, the next sends another version, of another length, whole.
        http.Get("/files/NoValidator.bin", [this](const httplib::Request&, httplib::Response& response) {
            const bool first = noValidatorResponses.fetch_add(1) == 0;
            auto body = std::make_shared<std::string>(first ? Body(kDropSize) : Later(kDropSize + 500));
            response.set_content_provider(
                body->size(), "application/octet-stream",
                [first, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (first && offset >= 100000) return false;
                    const std::size_t count = std::min<std::size_t>({length, 65536, first ? 100000 - offset : 65536});
                    return sink.write(body->data() + offset, count);
                });
        });
        // A 3000-byte body sent in pieces of 300 bytes, 15 ms apart, as a slow line brings it.
        http.Get("/files/Trickle.bin", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(3000, "application/octet-stream",
                                          [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              std::this_thread::sleep_for(std::chrono::milliseconds(15));
                                              const std::string piece = Body(3000).substr(offset, 300);
                                              trickled += piece.size();
                                              return sink.write(piece.data(), piece.size());
                                          });
        });
        port = http.bind_to_any_port("127.0.0.1");
        serverThread = std::thread([this] { http.listen_after_bind(); });
    }

    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(slowMutex);
            slowDone = true;
        }
        slowReleased.notify_all();
        http.stop();
        serverThread.join();
        WizardFixture::TearDown();
    }

    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(port) + "/files/" + name;
    }

    // Presses Cancel once the window has handled the completed response (for the
    // cases where the window stays open after it).
    static void CancelAfterResponse(frmDownload& window) {
        window.InetDownload.SetStateChanged([&window](int state) {
            window.InetDownload_StateChanged(state);
            if (state == transfer::icResponseCompleted) {
                QTimer::singleShot(0, QtWindow(window), [&window] {
                    if (window.Visible()) QTest::mouseClick(QtWidget(*window.cmdCancel), Qt::LeftButton);
                });
            }
        });
    }

    // What the last watched download showed: the line after every state the window
    // handled, and whether the bar ever went back between two yields.
    struct Seen {
        std::vector<std::string> lines;
        bool barWentBack = false;
        float bar = 0;
    };
    Seen seen;

    // Shows `window` downloading `name` until it ends, filling `seen`.
    void ShowWatched(frmDownload& window, const std::string& name) {
        window.URL(Url(name));
        seen = Seen{};
        window.InetDownload.SetStateChanged([this, &window](int state) {
            window.InetDownload_StateChanged(state);
            const std::string line = window.lblApp->Text();
            if (seen.lines.empty() || seen.lines.back() != line) seen.lines.push_back(line);
        });
        atEachYield = [this, &window] {
            seen.barWentBack = seen.barWentBack || window.ProgressBar1->Value() < seen.bar;
            seen.bar = window.ProgressBar1->Value();
        };
        window.ShowModal();
        atEachYield = nullptr;
    }

    static constexpr std::size_t kDropSize = 300000;
    std::atomic<int> dropResponses{0};
    std::atomic<int> noValidatorResponses{0};
    int drops = 0;
    httplib::Server http;
    int port = 0;
    std::thread serverThread;
    std::mutex slowMutex;
    std::condition_variable slowReleased;
    bool slowDone = false;
    std::atomic<std::size_t> trickled{0};  // bytes of Trickle.bin sent so far
};

TEST_F(DownloadWindow, WritesEveryChunkAndStepsTheBarInSinglePrecision) {
    struct Case {
        std::size_t size;
        std::vector<float> firstValues;  // the bar after the first chunks
    };
    const float step3000 = static_cast<float>(34.1333);
    const std::vector<Case> cases = {
        {3000, {step3000, static_cast<float>(static_cast<double>(step3000) + 34.1333), 100.0f}},
        {1025, {static_cast<float>(99.9024), 100.0f}},
        {1024, {100.0f}},
        {500, {100.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string name = std::to_string(c.size) + ".bin";
        frmDownload window(app, nullptr);
        window.URL(Url(name));
        std::vector<float> values;
        std::string caption;
        atEachYield = [&] {
            if (values.empty() || values.back() != window.ProgressBar1->Value()) {
                values.push_back(window.ProgressBar1->Value());
            }
            caption = window.Caption();
        };
        window.ShowModal();
        atEachYield = nullptr;
        EXPECT_TRUE(window.DownloadComplete());
        EXPECT_FALSE(window.Visible());
        EXPECT_EQ(caption, "Download " + name);
        EXPECT_EQ(ReadBytes(ProgramFile(name)), Body(c.size));
        ASSERT_GE(values.size(), c.firstValues.size() + 1);
        EXPECT_EQ(values[0], 0.0f);
        for (std::size_t i = 0; i < c.firstValues.size(); ++i) EXPECT_EQ(values[i + 1], c.firstValues[i]) << i;
        EXPECT_EQ(window.ProgressBar1->Value(), 100.0f);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// A step of the bar stands for a whole chunk of 1024 bytes: pieces shorter than that,
// as a slow line brings them, are not counted as chunks, or the bar would run ahead
// of the bytes and be full long before the file is.
TEST_F(DownloadWindow, TheBarStepsOnlyForWholeChunksOnASlowLine) {
    frmDownload window(app, nullptr);
    window.URL(Url("Trickle.bin"));
    std::vector<std::pair<float, std::size_t>> steps;  // each new value, with the bytes sent by then
    atEachYield = [&] {
        const float value = window.ProgressBar1->Value();
        if (value > 0 && (steps.empty() || steps.back().first != value)) steps.emplace_back(value, trickled.load());
    };
    window.ShowModal();
    atEachYield = nullptr;
    EXPECT_TRUE(window.DownloadComplete());
    EXPECT_EQ(ReadBytes(ProgramFile("Trickle.bin")), Body(3000));
    ASSERT_EQ(steps.size(), 3u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_GE(steps[i].second, std::min<std::size_t>(3000, (i + 1) * 1024))
            << "step " << i << " to " << steps[i].first;
    }
}

TEST_F(DownloadWindow, AnOlderLongerFileIsRemovedFirst) {
    WriteBytes(ProgramFile("3000.bin"), std::string(10000, 'x'));
    frmDownload window(app, nullptr);
    window.URL(Url("3000.bin"));
    window.ShowModal();
    EXPECT_TRUE(window.DownloadComplete());
    EXPECT_EQ(ReadBytes(ProgramFile("3000.bin")), Body(3000));
}

// A reply with no length is stored whole, with the bar busy while it comes; an error
// status or a length that is no length leaves the download unfinished, with the
// window saying why until Cancel is pressed.
TEST_F(DownloadWindow, ResponsesAreStoredOrRefusedByStatusAndLength) {
    struct Case {
        const char* query;
        bool complete;
        const char* line;  // lblApp once the reply has been handled, "" for unchanged
    };
    const std::string waiting = "Please wait, downloading selected components.";
    const Case cases[] = {
        {"status=200", true, ""},
        {"status=399&length=3000", true, ""},
        {"status=200&length=%2012%20", true, ""},
        {"status=400&length=3000", false, "The download stopped: the server answered 400 Bad Request. Press Cancel."},
        {"status=404", false, "The download stopped: the server answered 404 Not Found. Press Cancel."},
        {"status=599&length=3000", false, "The download stopped: the server answered 599"},
        {"status=200&length=12abc", false,
         "The download stopped: the server gave a file length that cannot be read. Press Cancel."},
        {"status=200&length=1e309", false,
         "The download stopped: the server gave a file length that cannot be read. Press Cancel."},
        {"status=200&length=-5", false, "The download stopped: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        frmDownload window(app, nullptr);
        window.URL("http://127.0.0.1:" + std::to_string(port) + "/shaped/Shaped.bin?" + c.query);
        std::string line;
        bool busySeen = false;
        atEachYield = [&] { busySeen = busySeen || window.ProgressBar1->Busy(); };
        window.InetDownload.SetStateChanged([&](int state) {
            window.InetDownload_StateChanged(state);
            // The reply was handled, or the request failed before one came.
            if (state != transfer::icResponseCompleted && state != transfer::icError) return;
            line = window.lblApp->Text();
            QTimer::singleShot(0, QtWindow(window), [&window] {
                if (window.Visible()) QTest::mouseClick(QtWidget(*window.cmdCancel), Qt::LeftButton);
            });
        });
        window.ShowModal();
        atEachYield = nullptr;
        EXPECT_EQ(window.DownloadComplete(), c.complete);
        const std::string stored = "Shaped.bin?" + std::string(c.query);
        if (c.complete) {
            EXPECT_EQ(ReadBytes(ProgramFile(stored)), Body(3000));
            EXPECT_EQ(window.ProgressBar1->Value(), 100.0f);
            EXPECT_EQ(line, waiting);
        } else {
            EXPECT_FALSE(files::Exists(ProgramFile(stored)));
            EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
            EXPECT_TRUE(line.ends_with(" Press Cancel.")) << line;
        }
        EXPECT_EQ(busySeen, std::string(c.query) == "status=200") << "busy bar only without a length";
    }
    EXPECT_TRUE(ui.boxes.empty());  // the window shows no box of its own
}

// The body goes to NAME.partial and takes the file's name only once it is whole and
// matches what the file list and the vendor's key say; a file that does not is
// deleted, and the window says why until Cancel. An older copy of the file stays as it
// was until the new one replaces it, and stays whole when the new one is refused.
TEST_F(DownloadWindow, OnlyAWholeCheckedBodyTakesTheFileName) {
    const signing::KeyPair vendor = signing::MakeKeyPair();
    const signing::KeyPair other = signing::MakeKeyPair();
    const std::string name = "3000.bin";
    signing::StreamingDigest hash;
    const std::string body = Body(3000);
    hash.Update(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    const signing::Digest digest = hash.Finish();
    const std::string hex = signing::DigestToHex(digest);
    const std::string otherHex = signing::DigestToHex(signing::Digest{});
    const std::string good = signing::Sign(vendor.secretKey, name, "3.0.1", digest);
    struct Case {
        const char* what;
        std::string key, sha256, signature, version;
        bool complete;
        std::optional<std::uint64_t> size = std::nullopt;
        const char* stopLine = "The download stopped: the file is not the one the vendor published. Press Cancel.";
    };
    const Case cases[] = {
        {"nothing to check", "", "", "", "3.0.1", true},
        {"digest good", "", hex, "", "3.0.1", true},
        {"digest damaged", "", otherHex, "", "3.0.1", false},
        {"signature good", vendor.publicKey, hex, good, "3.0.1", true},
        {"signature missing", vendor.publicKey, hex, "", "3.0.1", false},
        {"signature by another key", other.publicKey, hex, good, "3.0.1", false},
        {"signature for another version", vendor.publicKey, "", good, "3.0.2", false},
        {"signature for another name", vendor.publicKey, "", signing::Sign(vendor.secretKey, "Other.bin", "3.0.1",
                                                                            digest), "3.0.1", false},
        {"size good", "", hex, "", "3.0.1", true, 3000},
        {"size smaller than the body", "", "", "", "3.0.1", false, 2999,
         "The download stopped: the server sent more than the file's size. Press Cancel."},
        {"size larger than the body", "", "", "", "3.0.1", false, 3001},
    };
    const std::string older = "the copy installed before";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.VendorPublicKeys.clear();
        if (!c.key.empty()) app.VendorPublicKeys.push_back(c.key);
        frmDownload window(app, nullptr);
        window.URL(Url(name));
        window.Published(FileEntry{kApplicationFile, name, c.version, c.sha256, c.signature, c.size});
        files::ReplaceFileContents(ProgramFile(name), older);
        bool namedEarly = false;
        atEachYield = [&] { namedEarly = namedEarly || ReadBytes(ProgramFile(name)) != older; };
        CancelAfterResponse(window);
        window.ShowModal();
        atEachYield = nullptr;
        EXPECT_FALSE(namedEarly) << "the older copy was changed before the check";
        EXPECT_EQ(window.DownloadComplete(), c.complete);
        EXPECT_FALSE(files::Exists(ProgramFile(name + ".partial")));
        if (c.complete) {
            EXPECT_EQ(ReadBytes(ProgramFile(name)), body);
        } else {
            EXPECT_EQ(ReadBytes(ProgramFile(name)), older);
            EXPECT_EQ(window.lblApp->Text(), c.stopLine);
        }
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// A body that breaks off is resumed by the transfer control; meanwhile the window
// says it is trying again and the bar stays where it was.
TEST_F(DownloadWindow, ABrokenDownloadSaysItTriesAgainAndEndsWhole) {
    drops = 2;
    frmDownload window(app, nullptr);
    ShowWatched(window, "Drop.bin");
    const std::vector<std::string>& lines = seen.lines;
    EXPECT_TRUE(window.DownloadComplete());
    EXPECT_TRUE(ReadBytes(ProgramFile("Drop.bin")) == Body(kDropSize));
    EXPECT_FALSE(seen.barWentBack);
    // Each try was announced in turn, and the line is back once the body flows again
    // (a resume that broke again before the reader looked may go unannounced).
    const auto first = std::find(lines.begin(), lines.end(), "The connection was lost. Trying again (1 of 5)...");
    const auto second = std::find(lines.begin(), lines.end(), "The connection was lost. Trying again (2 of 5)...");
    EXPECT_LT(first, second);
    EXPECT_NE(second, lines.end());
    EXPECT_EQ(lines.back(), "Please wait, downloading selected components.");
}

// A body without a validator that breaks off is fetched again from its first byte:
// the window starts its file and its bar again, and the file is the new body alone,
// never old bytes followed by new ones.
TEST_F(DownloadWindow, ABodyFetchedAgainFromTheStartReplacesWhatWasWritten) {
    frmDownload window(app, nullptr);
    ShowWatched(window, "NoValidator.bin");
    EXPECT_TRUE(window.DownloadComplete());
    EXPECT_TRUE(ReadBytes(ProgramFile("NoValidator.bin")) == Later(kDropSize + 500));
    EXPECT_TRUE(seen.barWentBack);  // it stepped for the old bytes written, then went back to 0
    EXPECT_EQ(window.ProgressBar1->Value(), 100.0f);
    EXPECT_EQ(noValidatorResponses, 2);
    const std::vector<std::string>& lines = seen.lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "The connection was lost. Trying again (1 of 5)..."), lines.end());
    EXPECT_EQ(lines.back(), "Please wait, downloading selected components.");
}

// Each way a transfer can stop has its own words, and none of them is the HTTP
// library's ("... after 0 ms ...").
TEST(DownloadStopReasonTest, EachFailureSaysWhatHappened) {
    struct Case {
        std::int32_t number;
        int status;  // of the reply, 0 when none came
        const char* reason;
    };
    const Case cases[] = {
        // Also when the tries ran out after breaks, whatever the last try met.
        {transfer::kRequestFailed, 200, "the connection was lost."},
        {transfer::kTimedOut, 0, "the server did not answer."},
        {transfer::kTimedOut, 200, "the server stopped sending."},
        {transfer::kCannotConnect, 0, "the server could not be reached."},
        {transfer::kCertificateRefused, 0, "the server's certificate could not be verified."},
        {transfer::kInsecureRedirect, 0, "the server sent the download on to an address that is not secure."},
        {transfer::kFileChanged, 200, "the file changed on the server during the download."},
        {transfer::kResumeIgnored, 200, "the server would not continue the download where it broke off."},
        {transfer::kTooSlow, 200, "the server sends too slowly."},
        {transfer::kBodyTooLarge, 200, "the server sent more than the file's size."},
        {transfer::kCancelled, 200, "the transfer failed (error 35766)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const RuntimeError failure(c.number, "Request failed (Failed to connect to 127.0.0.1 port 1 after 0 ms)",
                                   "InternetTransfer");
        EXPECT_EQ(DownloadStopReason(failure, c.status, "OK"), c.reason);
    }
    EXPECT_EQ(DownloadStoppedLine("the server sends too slowly."),
              "The download stopped: the server sends too slowly. Press Cancel.");
}

// The body breaks off, then the server goes away: every later try fails to connect.
// When the tries have run out (after the real pauses, about 15 s) the line says the
// connection was lost, not that the server could not be reached or stopped sending.
TEST_F(DownloadWindow, WhenTheTriesRunOutTheLineSaysTheConnectionWasLost) {
    drops = 100;
    frmDownload window(app, nullptr);
    window.URL(Url("Drop.bin"));
    const OnceWhen stop([&] { return window.lblApp->Text().starts_with("The connection was lost. Trying"); },
                        [&] { http.stop(); });
    std::string line;
    const OnceWhen press([&] { return window.lblApp->Text().starts_with("The download stopped"); },
                         [&] {
                             line = window.lblApp->Text();
                             QTest::mouseClick(QtWidget(*window.cmdCancel), Qt::LeftButton);
                         });
    window.ShowModal();
    EXPECT_TRUE(stop.done());
    EXPECT_EQ(line, "The download stopped: the connection was lost. Press Cancel.");
    EXPECT_FALSE(window.DownloadComplete());
    EXPECT_EQ(dropResponses, 1);
}

TEST_F(DownloadWindow, CancelWhileItWaitsToTryAgainRemovesThePartialFile) {
    drops = 100;
    frmDownload window(app, nullptr);
    window.URL(Url("Drop.bin"));
    // The press comes through the event loop while the transfer control waits.
    const OnceWhen press([&] { return window.lblApp->Text().starts_with("The connection was lost"); },
                         [&] {
                             EXPECT_TRUE(files::Exists(ProgramFile("Drop.bin.partial")));
                             QTest::mouseClick(QtWidget(*window.cmdCancel), Qt::LeftButton);
                         });
    const auto started = std::chrono::steady_clock::now();
    window.ShowModal();
    atEachYield = nullptr;
    EXPECT_TRUE(press.done());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));  // not the 15 s of pauses
    EXPECT_FALSE(window.DownloadComplete());
    EXPECT_FALSE(files::Exists(ProgramFile("Drop.bin.partial")));
    EXPECT_FALSE(files::Exists(ProgramFile("Drop.bin")));
    EXPECT_EQ(dropResponses, 1);
}

TEST_F(DownloadWindow, AnEmptyFileIsWholeAtOnce) {
    frmDownload window(app, nullptr);
    window.URL(Url("0.bin"));
    window.ShowModal();
    EXPECT_TRUE(window.DownloadComplete());
    EXPECT_EQ(window.ProgressBar1->Value(), 100.0f);
    EXPECT_TRUE(files::Exists(ProgramFile("0.bin")));
    EXPECT_EQ(ReadBytes(ProgramFile("0.bin")), "");
}

TEST_F(DownloadWindow, CancelStopsTheChunkLoopAndRemovesThePartialFileLater) {
    frmDownload window(app, nullptr);
    window.URL(Url("Slow.bin"));
    // The first chunk is written; the loop then waits for a body that does not come,
    // letting the event loop run, and Cancel is pressed there.
    bool partialFileWhilePressed = false;
    const OnceWhen press([&] { return window.ProgressBar1->Value() > 0; },
                         [&] {
                             partialFileWhilePressed = files::Exists(ProgramFile("Slow.bin.partial"));
                             QTest::mouseClick(QtWidget(*window.cmdCancel), Qt::LeftButton);
                             EXPECT_FALSE(files::Exists(ProgramFile("Slow.bin.partial")));
                         });
    window.ShowModal();
    EXPECT_TRUE(press.done());
    EXPECT_TRUE(partialFileWhilePressed);
    EXPECT_FALSE(window.DownloadComplete());
    EXPECT_FALSE(window.cmdCancel->Enabled());
    EXPECT_FALSE(files::Exists(ProgramFile("Slow.bin")));
    EXPECT_FALSE(files::Exists(ProgramFile("Slow.bin.partial")));
}

// The whole body is in (the transfer no longer runs) while the loop still writes it:
// Cancel then stops the writing at once and the download stays unfinished.
TEST_F(DownloadWindow, CancelAfterTheWholeBodyArrivedStopsTheWriting) {
    frmDownload window(app, nullptr);
    window.URL(Url("900000.bin"));
    bool pressed = false;
    int chunksAfterThePress = 0;
    atEachYield = [&] {
        if (pressed) {
            ++chunksAfterThePress;
        } else if (window.ProgressBar1->Value() > 0 && !window.InetDownload.StillExecuting()) {
            pressed = true;
            QTest::mouseClick(QtWidget(*window.cmdCancel), Qt::LeftButton);
        }
    };
    window.ShowModal();
    atEachYield = nullptr;
    ASSERT_TRUE(pressed) << "the body did not arrive ahead of the loop";
    EXPECT_EQ(chunksAfterThePress, 0);
    EXPECT_FALSE(window.DownloadComplete());
    EXPECT_FALSE(files::Exists(ProgramFile("900000.bin")));
    EXPECT_FALSE(files::Exists(ProgramFile("900000.bin.partial")));
}

// Escape presses Cancel while Cancel can be pressed, and only then.
TEST_F(DownloadWindow, EscapePressesCancel) {
    frmDownload window(app, nullptr);
    window.URL(Url("Slow.bin"));
    const OnceWhen escape([&] { return window.ProgressBar1->Value() > 0; },
                          [&] {
                              QTest::keyClick(QtWindow(window), Qt::Key_Escape);
                              EXPECT_FALSE(window.cmdCancel->Enabled());
                              EXPECT_TRUE(window.tmrWait->Enabled());
                              QTest::keyClick(QtWindow(window), Qt::Key_Escape);  // Cancel is disabled now: nothing happens
                              EXPECT_TRUE(window.Visible());
                          });
    window.ShowModal();
    EXPECT_TRUE(escape.done());
    EXPECT_FALSE(window.DownloadComplete());
    EXPECT_FALSE(files::Exists(ProgramFile("Slow.bin")));
}

TEST_F(DownloadWindow, TheCloseBoxInTheMiddleRemovesThePartialFileAndLeavesTheDownloadUnfinished) {
    frmDownload window(app, nullptr);
    window.URL(Url("Slow.bin"));
    const OnceWhen close([&] { return window.ProgressBar1->Value() > 0; }, [&] { QtWindow(window)->close(); });
    window.ShowModal();
    EXPECT_TRUE(close.done());
    EXPECT_FALSE(window.DownloadComplete());
    EXPECT_FALSE(window.InetDownload.StillExecuting());
    EXPECT_FALSE(files::Exists(ProgramFile("Slow.bin")));
    EXPECT_FALSE(files::Exists(ProgramFile("Slow.bin.partial")));
}

TEST_F(DownloadWindow, CancelBeforeTheResponseEndsTheWindowUnfinished) {
    frmDownload window(app, nullptr);
    window.URL(Url("Slow.bin"));
    QTimer::singleShot(0, QtWindow(window), [&window] { QTest::mouseClick(QtWidget(*window.cmdCancel), Qt::LeftButton); });
    window.ShowModal();
    EXPECT_FALSE(window.DownloadComplete());
    EXPECT_FALSE(window.InetDownload.StillExecuting());
}

TEST_F(DownloadWindow, AnEmptyAddressIsReportedAndOnlyCancelLeaves) {
    frmDownload window(app, nullptr);
    ui.onMessageBox = [&window](const ui::RecordingUserInterface::Box&) {
        QTimer::singleShot(0, QtWindow(window), [&window] { QTest::mouseClick(QtWidget(*window.cmdCancel), Qt::LeftButton); });
    };
    window.ShowModal();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "No URL Specified. Specify a url for a file to download.");
    EXPECT_EQ(ui.boxes[0].title, "No URL Specified");
    EXPECT_EQ(ui.boxes[0].style, ui::kExclamation);
    EXPECT_EQ(window.Caption(), "Download ");
    EXPECT_FALSE(window.DownloadComplete());
}

TEST_F(DownloadWindow, IsModalAndCentredOnItsOwner) {
    // Any wizard window may own it; a second download window sits still.
    frmDownload owner(app, nullptr);
    QtWindow(owner)->setGeometry(100, 80, 600, 400);
    QtWindow(owner)->show();
    frmDownload window(app, &owner);
    window.URL(Url("500.bin"));
    QPoint centre;
    bool modal = false;
    atEachYield = [&] {
        centre = QtWindow(window)->geometry().center();
        modal = QApplication::activeModalWidget() == QtWindow(window);
    };
    window.ShowModal();
    EXPECT_TRUE(modal);
    EXPECT_LE((centre - QtWindow(owner)->geometry().center()).manhattanLength(), 4);
    QtWindow(owner)->close();
}

}  // namespace
}  // namespace relaydesk::wizard::testing
