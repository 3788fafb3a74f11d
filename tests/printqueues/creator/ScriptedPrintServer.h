// A local print server for the queue processor's tests that answers every IPP request from a
// script: an HTTP status, or an IPP response with a status code and no attributes beyond the
// charset and language. It records the operations it was asked for in order. Runs on the HTTP
// test server's own thread; configure it before the work starts, read it from any thread.
#pragma once

#include "tests/support/http/HTTPTestServer.h"

#include <QList>
#include <algorithm>
#include <functional>
#include <mutex>

namespace pravon::test {

class ScriptedPrintServer {
public:
    struct Answer {
        int httpStatus = 200;
        int ippStatus = 0;
    };
    // The answer to the nth request (0, 1, ...) of that IPP operation.
    using Script = std::function<Answer(int operation, int nth)>;

    static constexpr int GetPrinters = 0x4002;
    static constexpr int AddModifyPrinter = 0x4003;
    static constexpr int DeletePrinter = 0x4004;

    explicit ScriptedPrintServer(Script script) : script_(std::move(script)) {
        server_.setHandler([this](const HTTPRecordedRequest &request) -> std::optional<HTTPScriptedResponse> {
            const QByteArray &body = request.body;
            if (body.size() < 8)
                return HTTPScriptedResponse::status_(400);
            const int operation = (quint8(body[2]) << 8) | quint8(body[3]);
            int nth = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                nth = int(std::count(operations_.cbegin(), operations_.cend(), operation));
                operations_ << operation;
            }
            const Answer answer = script_(operation, nth);
            if (answer.httpStatus != 200)
                return HTTPScriptedResponse::status_(answer.httpStatus);
            return HTTPScriptedResponse::ok(response(answer.ippStatus, body.mid(4, 4)), "application/ipp");
        });
    }

    bool start() { return server_.start(); }
    // "127.0.0.1:<port>"
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server_.port()); }
    QList<int> operations() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return operations_;
    }
    int count(int operation) const {
        const QList<int> all = operations();
        return int(std::count(all.cbegin(), all.cend(), operation));
    }
    const HTTPTestServer &http() const { return server_; }

    // Appends one attribute (its value tag, name and value) to an IPP message being written.
    static void attribute(QByteArray &out, char tag, const QByteArray &name, const QByteArray &value) {
        out += tag;
        out += char(name.size() >> 8);
        out += char(name.size() & 0xff);
        out += name;
        out += char(value.size() >> 8);
        out += char(value.size() & 0xff);
        out += value;
    }

private:
    static QByteArray response(int status, const QByteArray &requestId) {
        QByteArray out;
        out += char(2);
        out += char(0);
        out += char((status >> 8) & 0xff);
        out += char(status & 0xff);
        out += requestId;
        out += char(0x01);
        attribute(out, 0x47, "attributes-charset", "utf-8");
        attribute(out, 0x48, "attributes-natural-language", "en");
        out += char(0x03);
        return out;
    }

    Script script_;
    HTTPTestServer server_;
    mutable std::mutex mutex_;
    QList<int> operations_;
};

} // namespace pravon::test
