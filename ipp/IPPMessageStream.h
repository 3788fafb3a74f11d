// The body of an IPP request that carries document data: the encoded request followed by the
// bytes of another stream (a PPD file sent with CUPS-Add-Modify-Printer). A sequential, read-only
// QIODevice; one read never mixes header and data bytes. Read by one thread at a time (the HTTP
// client's, while the request is sent). Owns the header bytes; shares the data stream.
//
// Incomplete: the kit's HTTP client (its request-body seam) is not built yet. The stream is a
// QIODevice, which is what that seam is expected to read from; opening, closing and readiness
// are those of the data stream, and readyRead/readChannelFinished of the data stream are passed
// on. Run-loop scheduling and the delegate of the original stream have no counterpart until
// that seam exists.
#pragma once

#include <QByteArray>
#include <QBuffer>
#include <QIODevice>
#include <memory>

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

    QByteArray header_;
    std::shared_ptr<QIODevice> data_;
    qint64 cursor_ = 0;
};

} // namespace pravon
