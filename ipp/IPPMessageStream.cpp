#include "ipp/IPPMessageStream.h"

#include <algorithm>
#include <cstring>

namespace pravon {

std::unique_ptr<IPPMessageStream> IPPMessageStream::make(const QByteArray &messageHeader,
                                                         std::shared_ptr<QIODevice> dataStream) {
    if (messageHeader.isEmpty())
        return nullptr;
    return std::unique_ptr<IPPMessageStream>(new IPPMessageStream(messageHeader, std::move(dataStream)));
}

IPPMessageStream::IPPMessageStream(QByteArray header, std::shared_ptr<QIODevice> dataStream)
    : header_(std::move(header)), data_(std::move(dataStream)) {
    if (!data_) {
        // The header alone: the data stream is a stream over the header, which then counts as
        // already delivered.
        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(header_);
        data_ = buffer;
        cursor_ = header_.size();
    }
    connect(data_.get(), &QIODevice::readyRead, this, &QIODevice::readyRead);
    connect(data_.get(), &QIODevice::readChannelFinished, this, &QIODevice::readChannelFinished);
}

IPPMessageStream::~IPPMessageStream() {
    disconnect(data_.get(), nullptr, this, nullptr);
}

bool IPPMessageStream::open(OpenMode mode) {
    if (mode & WriteOnly)
        return false;
    if (!data_->isOpen() && !data_->open(QIODevice::ReadOnly))
        return false;
    return QIODevice::open(mode | Unbuffered);
}

void IPPMessageStream::close() {
    data_->close();
    QIODevice::close();
}

bool IPPMessageStream::hasBytesAvailable() const {
    return shouldReadEncodedMessage() || data_->bytesAvailable() > 0 || !data_->atEnd();
}

qint64 IPPMessageStream::bytesAvailable() const {
    return bytesLeftInMessage() + data_->bytesAvailable() + QIODevice::bytesAvailable();
}

bool IPPMessageStream::atEnd() const {
    return !shouldReadEncodedMessage() && data_->atEnd() && QIODevice::bytesAvailable() == 0;
}

qint64 IPPMessageStream::readData(char *data, qint64 maxSize) {
    if (shouldReadEncodedMessage()) {
        const qint64 n = std::min(maxSize, bytesLeftInMessage());
        std::memcpy(data, header_.constData() + cursor_, static_cast<size_t>(n));
        cursor_ += n;
        return n;
    }
    const qint64 n = data_->read(data, maxSize);
    // QIODevice reads 0 for "nothing now"; -1 marks the end of a sequential device.
    return n == 0 && data_->atEnd() ? -1 : n;
}

} // namespace pravon
