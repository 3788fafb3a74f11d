// The body of an IPP request that carries document data: the encoded request followed by the
// bytes of another stream (a PPD file sent with CUPS-Add-Modify-Printer). A sequential, read-only
// QIODevice, read while the request goes out (the HTTP read stream pulls it as the connection
// takes bytes); one read never mixes header and data bytes. Opening, closing, readiness and the
// signals readyRead/readChannelFinished are those of the data stream.
//
// A reader that is not driven by those signals schedules the stream in run loops and sets a
// delegate: the delegate then hears, on each of those loops, that the stream opened, that bytes
// are waiting (after opening, after each read that leaves bytes, and when the data stream has
// more), that the data stream failed to open, and the end.
// Threads: read by one thread at a time, the thread the data stream lives on, and scheduled in
// that thread's run loop; destroy it there too (queued events are dropped once it is gone).
// Owns the header bytes; shares the data stream; the delegate is not owned (the owner clears it).
#pragma once

#include "ipp/IPPMessageStreamDelegate.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Error.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace pravon {

class IPPMessageStream : public QIODevice {
    Q_OBJECT
public:
    // nullptr when the header is empty. Without a data stream the stream reads the header alone.
    static std::unique_ptr<IPPMessageStream> make(const QByteArray &messageHeader,
                                                  std::shared_ptr<QIODevice> dataStream = nullptr);
    ~IPPMessageStream() override;

    const QByteArray &messageHeader() const { return header_; }
    QIODevice *dataStream() const { return data_.get(); }
    qint64 bytesLeftInMessage() const { return header_.size() - cursor_; }
    qint64 cursor() const { return cursor_; }
    bool shouldReadEncodedMessage() const { return bytesLeftInMessage() > 0; }
    bool hasBytesAvailable() const;
    // Bytes read from the data stream so far.
    qint64 dataBytesRead() const { return dataBytesRead_; }
    // Starts the message again at its first byte (the request goes out once more): the header,
    // then the data stream from where this stream began reading it. False, changing nothing,
    // when data bytes were read and the data stream cannot go back there (a sequential device,
    // or a failed seek): the message can then not be sent whole again.
    bool rewind();

    static inline const QString ErrorDomain = QStringLiteral("IPPMessageStreamErrorDomain");
    enum class Status { NotOpen, Open, AtEnd, Closed, Error };
    Status streamStatus() const;
    // Why the data stream could not be opened; nullopt otherwise.
    const std::optional<Error> &streamError() const { return error_; }

    IPPMessageStreamDelegate *delegate() const { return delegate_; }
    void setDelegate(IPPMessageStreamDelegate *delegate) { delegate_ = delegate; }
    // Delegate events go to each run loop the stream is scheduled in (once per loop, whatever
    // the modes). Scheduling a loop twice in one mode, or removing one that is not there, does
    // nothing.
    void scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop, const QString &mode);
    void removeFromRunLoop(const std::shared_ptr<RunLoop> &runLoop, const QString &mode);

    bool isSequential() const override { return true; }
    // Opens (read-only) the data stream when it is not open yet.
    bool open(OpenMode mode) override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    IPPMessageStream(QByteArray header, std::shared_ptr<QIODevice> dataStream);
    // Queues the event to the delegate on every scheduled loop; a "bytes available" event that
    // is still queued is not queued again.
    void post(IPPMessageStreamDelegate::Event event);
    void deliver(IPPMessageStreamDelegate::Event event);
    void dataMayHaveBytes();

    struct Schedule {
        std::weak_ptr<RunLoop> runLoop;
        QString mode;
    };

    QByteArray header_;
    std::shared_ptr<QIODevice> data_;
    qint64 cursor_ = 0;
    qint64 firstCursor_ = 0;             // where reading starts (past the header when it is the data)
    std::optional<qint64> dataOrigin_;   // the data stream's position when reading it began
    qint64 dataBytesRead_ = 0;
    IPPMessageStreamDelegate *delegate_ = nullptr;
    std::vector<Schedule> schedules_;
    std::optional<Error> error_;
    bool closed_ = false;
    bool endPosted_ = false;
    bool bytesEventQueued_ = false;
    // Lets queued events see whether the stream still exists.
    std::shared_ptr<IPPMessageStream *> self_ = std::make_shared<IPPMessageStream *>(this);
};

} // namespace pravon
