// The exception that ends decoding of an IPP message inside the library. It never leaves the
// library: IPPMessage catches it where a message is decoded and returns an error value of
// "IPPErrorDomain" instead. Plain value; any thread.
#pragma once

#include <QString>
#include <exception>

namespace pravon {

class IPPDecodeError : public std::exception {
public:
    explicit IPPDecodeError(QString reason) : reason_(std::move(reason)), utf8_(reason_.toUtf8()) {}
    const QString &reason() const { return reason_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString reason_;
    QByteArray utf8_;
};

} // namespace pravon
