#include "ipp/IPPMessageStream.h"

#include <algorithm>
#include <cstring>

namespace pravon {

using Event = IPPMessageStreamDelegate::Event;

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
    firstCursor_ = cursor_;
    connect(data_.get(), &QIODevice::readyRead, this, &QIODevice::readyRead);
    connect(data_.get(), &QIODevice::readChannelFinished, this, &QIODevice::readChannelFinished);
    connect(data_.get(), &QIODevice::readyRead, this, [this] { dataMayHaveBytes(); });
    connect(data_.get(), &QIODevice::readChannelFinished, this, [this] { dataMayHaveBytes(); });
}

IPPMessageStream::~IPPMessageStream() {
    disconnect(data_.get(), nullptr, this, nullptr);
}

bool IPPMessageStream::open(OpenMode mode) {
    if (mode & WriteOnly)
        return false;
    if (!data_->isOpen() && !data_->open(QIODevice::ReadOnly)) {
        error_ = Error::make(ErrorDomain, 1, data_->errorString());
        post(Event::ErrorOccurred);
        return false;
    }
    if (!QIODevice::open(mode | Unbuffered))
        return false;
    closed_ = false;
    endPosted_ = false;
    post(Event::OpenCompleted);
    dataMayHaveBytes();
    return true;
}

void IPPMessageStream::close() {
    data_->close();
    QIODevice::close();
    closed_ = true;
}

IPPMessageStream::Status IPPMessageStream::streamStatus() const {
    if (error_)
        return Status::Error;
    if (closed_)
        return Status::Closed;
    if (!isOpen())
        return Status::NotOpen;
    return atEnd() ? Status::AtEnd : Status::Open;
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
    qint64 n;
    if (shouldReadEncodedMessage()) {
        n = std::min(maxSize, bytesLeftInMessage());
        std::memcpy(data, header_.constData() + cursor_, static_cast<size_t>(n));
        cursor_ += n;
    } else {
        if (!dataOrigin_)
            dataOrigin_ = data_->isSequential() ? 0 : data_->pos();
        n = data_->read(data, maxSize);
        if (n > 0)
            dataBytesRead_ += n;
        // QIODevice reads 0 for "nothing now"; -1 marks the end of a sequential device.
        if (n == 0 && data_->atEnd())
            n = -1;
    }
    if (n != 0)
        dataMayHaveBytes();
    return n;
}

bool IPPMessageStream::rewind() {
    if (dataBytesRead_ > 0) {
        if (data_->isSequential() || !dataOrigin_)
            return false;
        // A closed device opens again at its start.
        if (data_->isOpen() ? !data_->seek(*dataOrigin_) : *dataOrigin_ != 0)
            return false;
    }
    cursor_ = firstCursor_;
    dataBytesRead_ = 0;
    dataOrigin_.reset();
    endPosted_ = false;
    dataMayHaveBytes();
    return true;
}

void IPPMessageStream::scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop, const QString &mode) {
    if (!runLoop)
        return;
    for (const Schedule &s : schedules_)
        if (s.runLoop.lock() == runLoop && s.mode == mode)
            return;
    schedules_.push_back({runLoop, mode});
}

void IPPMessageStream::removeFromRunLoop(const std::shared_ptr<RunLoop> &runLoop, const QString &mode) {
    std::erase_if(schedules_, [&](const Schedule &s) {
        const std::shared_ptr<RunLoop> loop = s.runLoop.lock();
        return !loop || (loop == runLoop && s.mode == mode);
    });
}

void IPPMessageStream::dataMayHaveBytes() {
    if (!isOpen())
        return;
    if (atEnd()) {
        if (!endPosted_) {
            endPosted_ = true;
            post(Event::EndEncountered);
        }
    } else if (hasBytesAvailable() && !bytesEventQueued_) {
        bytesEventQueued_ = true;
        post(Event::HasBytesAvailable);
    }
}

void IPPMessageStream::post(Event event) {
    std::vector<std::shared_ptr<RunLoop>> loops;
    for (const Schedule &s : schedules_)
        if (std::shared_ptr<RunLoop> loop = s.runLoop.lock();
            loop && std::find(loops.begin(), loops.end(), loop) == loops.end())
            loops.push_back(std::move(loop));
    if (loops.empty()) {
        if (event == Event::HasBytesAvailable)
            bytesEventQueued_ = false;
        return;
    }
    const std::weak_ptr<IPPMessageStream *> weak = self_;
    for (const std::shared_ptr<RunLoop> &loop : loops)
        loop->perform([weak, event] {
            if (const std::shared_ptr<IPPMessageStream *> self = weak.lock())
                (*self)->deliver(event);
        });
}

void IPPMessageStream::deliver(Event event) {
    if (event == Event::HasBytesAvailable) {
        bytesEventQueued_ = false;
        // Read meanwhile: nothing to announce any more.
        if (!isOpen() || !hasBytesAvailable() || atEnd())
            return;
    } else if (event != Event::ErrorOccurred && !isOpen()) {
        return;
    }
    if (delegate_)
        delegate_->streamHandleEvent(*this, event);
}

} // namespace pravon
