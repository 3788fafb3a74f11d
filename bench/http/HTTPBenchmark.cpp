// Benchmarks of the HTTP client against real peers, run by `scripts/bench bench_http`:
//  - framing throughput of the response accumulator and chunked parser on recorded responses,
//    against the http-parser library on the same bytes, both collecting the body;
//  - a 100 MB GET over loopback through the network stream and URL connection, against the
//    curl command, both discarding the body, from a server of the benchmark's own that writes
//    the answer from buffers made once, in large blocking writes (so that the figure measures
//    the clients, not the server). The two run in turn for several rounds, the order swapped
//    every round; the figure is the median of the rounds' ratios (both halves of a round meet the
//    same load of the machine, and the median leaves out rounds a burst of load disturbed).
// Prints the measurements and the ratios (ours / peer; above 1 means faster than the peer).
#include "devicekit/http/VKHTTPResponseAccumulator.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/http/VKURLConnection.h"
#include "platform/dispatch/RunLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <http_parser.h>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pravon;

namespace {

std::map<std::string, double> gBytesPerSecond;

QByteArray recordedResponse(const std::string &kind) {
    QByteArray body;
    for (int i = 0; body.size() < (kind == "small-xml" ? 2000 : kind == "chunked-64k" ? 65536 : 1 << 20); ++i)
        body += "<prdcfgdyn:ProductConfigDyn><dd:Version>" + QByteArray::number(i) + "</dd:Version>\n";
    if (kind == "small-xml")
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nServer: device\r\n\r\n" + body;
    const int chunk = kind == "chunked-64k" ? 1024 : 4096;
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype p = 0; p < body.size(); p += chunk) {
        const QByteArray piece = body.mid(p, chunk);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

constexpr qsizetype kSegment = 1460; // what one TCP segment carries

struct Done : VKHTTPResponseAccumulatorDelegate {
    bool done = false;
    void accumulatorDidFinishParsingHeader(VKHTTPResponseAccumulator &) override {}
    void accumulatorDidFinishParsingBody(VKHTTPResponseAccumulator &) override { done = true; }
    void accumulatorHeaderDidFailParsingWithError(VKHTTPResponseAccumulator &, const Error &) override { abort(); }
};

void Accumulator(benchmark::State &state, const std::string &kind) {
    const QByteArray raw = recordedResponse(kind);
    const auto request = VKHTTPMessage::makeRequest("GET", QUrl("http://device/"));
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        Done d;
        VKHTTPResponseAccumulator acc(request, &d);
        for (qsizetype i = 0; i < raw.size(); i += kSegment)
            acc.appendData(QByteArrayView(raw).sliced(i, std::min(kSegment, raw.size() - i)));
        if (!d.done)
            abort();
        benchmark::DoNotOptimize(acc.body().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * raw.size());
    gBytesPerSecond["ours/" + kind] = double(state.iterations()) * double(raw.size()) / (double(t.nsecsElapsed()) / 1e9);
}

// The peer collects the body the way the accumulator does: a QByteArray grown geometrically.
struct PeerBody {
    QByteArray body;
    bool done = false;
};

void HttpParserPeer(benchmark::State &state, const std::string &kind) {
    const QByteArray raw = recordedResponse(kind);
    http_parser_settings settings;
    http_parser_settings_init(&settings);
    settings.on_body = [](http_parser *p, const char *at, size_t length) {
        QByteArray &b = static_cast<PeerBody *>(p->data)->body;
        if (b.size() + qsizetype(length) > b.capacity())
            b.reserve(std::max(b.size() + qsizetype(length), b.capacity() * 2));
        b.append(at, qsizetype(length));
        return 0;
    };
    settings.on_message_complete = [](http_parser *p) {
        static_cast<PeerBody *>(p->data)->done = true;
        return 0;
    };
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        PeerBody out;
        http_parser parser;
        http_parser_init(&parser, HTTP_RESPONSE);
        parser.data = &out;
        for (qsizetype i = 0; i < raw.size(); i += kSegment)
            http_parser_execute(&parser, &settings, raw.constData() + i, size_t(std::min(kSegment, raw.size() - i)));
        if (!out.done)
            abort();
        benchmark::DoNotOptimize(out.body.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * raw.size());
    gBytesPerSecond["peer/" + kind] = double(state.iterations()) * double(raw.size()) / (double(t.nsecsElapsed()) / 1e9);
}

// ---- 100 MB over loopback -------------------------------------------------------------------

constexpr qsizetype kDownloadSize = 100 * 1024 * 1024;
constexpr int kRounds = 15;

// The GET's server: one thread on blocking sockets, one connection at a time; every request is
// answered with the same head and body (made once), written whole, and the connection closed.
class BodyServer {
public:
    explicit BodyServer(QByteArray body)
        : head_("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n"),
          body_(std::move(body)) {}
    ~BodyServer() {
        if (listener_ >= 0) {
            stopping_ = true;
            ::shutdown(listener_, SHUT_RDWR);
        }
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }

    bool start() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/big").arg(port_)); }

private:
    static bool sendAll(int fd, const char *data, qsizetype length) {
        while (length > 0) {
            const ssize_t n = ::send(fd, data, size_t(length), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            length -= n;
        }
        return true;
    }

    void serve() {
        std::vector<char> request(64 * 1024);
        while (!stopping_) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            // The request's head, whole (its end: an empty line).
            QByteArray received;
            while (!received.contains("\r\n\r\n") && received.size() < qsizetype(request.size())) {
                const ssize_t n = ::recv(fd, request.data(), request.size(), 0);
                if (n <= 0)
                    break;
                received.append(request.data(), n);
            }
            if (received.contains("\r\n\r\n") && sendAll(fd, head_.constData(), head_.size()) &&
                sendAll(fd, body_.constData(), body_.size())) {
                // The client closes first, once it has it all.
                ::shutdown(fd, SHUT_WR);
                while (::recv(fd, request.data(), request.size(), 0) > 0) {
                }
            }
            ::close(fd);
        }
    }

    const QByteArray head_;
    const QByteArray body_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

struct Counter : VKURLConnectionConsumer {
    qint64 bytes = 0;
    void processResponseData(const QByteArray &d) override { bytes += d.size(); }
};

double oursSeconds(const QUrl &url) {
    auto provider = std::make_shared<VKNetworkHTTPStreamProvider>(false, true);
    auto c = std::make_shared<Counter>();
    auto conn = VKURLConnection::connectionWithGETRequest(url, provider, c);
    QElapsedTimer t;
    t.start();
    if (!conn->openWithError().ok())
        return -1;
    while (!conn->isLoadingCompleted())
        RunLoop::current()->runOnce();
    conn->close();
    const double s = double(t.nsecsElapsed()) / 1e9;
    return c->bytes == kDownloadSize ? s : -1;
}

double curlSeconds(const QUrl &url) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start("curl", {"-s", "--noproxy", "*", "-o", "/dev/null", "-w", "%{size_download}", url.toString()});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    const double s = double(t.nsecsElapsed()) / 1e9;
    return p.readAllStandardOutput().trimmed().toLongLong() == kDownloadSize ? s : -1;
}

void printRatio(const char *what, double ours, double peer) {
    std::printf("%-40s ours %10.1f MB/s   peer %10.1f MB/s   ratio %.2f\n", what, ours / 1e6, peer / 1e6, ours / peer);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    for (const std::string kind : {"small-xml", "chunked-64k", "chunked-1m"}) {
        benchmark::RegisterBenchmark(("Accumulator/" + kind).c_str(), Accumulator, kind);
        benchmark::RegisterBenchmark(("HttpParserPeer/" + kind).c_str(), HttpParserPeer, kind);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nFraming throughput (body collected), ours / http-parser:\n");
    for (const std::string kind : {"small-xml", "chunked-64k", "chunked-1m"}) {
        if (gBytesPerSecond.count("ours/" + kind) && gBytesPerSecond.count("peer/" + kind))
            printRatio(kind.c_str(), gBytesPerSecond["ours/" + kind], gBytesPerSecond["peer/" + kind]);
    }

    BodyServer server(QByteArray(kDownloadSize, 'b'));
    if (!server.start()) {
        std::fprintf(stderr, "the GET's server: %s\n", std::strerror(errno));
        return 1;
    }
    const QUrl url = server.url();
    std::vector<double> ours, peer, ratios;
    for (int round = 0; round < kRounds; ++round) {
        double a = -1, b = -1;
        if (round % 2 == 0) {
            a = oursSeconds(url);
            b = curlSeconds(url);
        } else {
            b = curlSeconds(url);
            a = oursSeconds(url);
        }
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "100 MB GET failed (ours %.3f, curl %.3f)\n", a, b);
            return 1;
        }
        ours.push_back(a);
        peer.push_back(b);
        ratios.push_back(b / a); // ours / curl in throughput
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("\n100 MB GET over loopback, %d rounds in turn (ours: URL connection; peer: curl command), medians:\n",
                kRounds);
    printRatio("GET 100 MB", double(kDownloadSize) / median(ours), double(kDownloadSize) / median(peer));
    const double ratio = median(ratios);
    std::printf("%-40s per round %.2f to %.2f, median %.2f (goal >= 1.0: %s)\n", "GET 100 MB ours / curl",
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                ratio, ratio >= 1.0 ? "met" : "NOT met");
    return 0;
}
