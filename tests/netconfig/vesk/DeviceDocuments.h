// The simulated device's documents for the tests: read as a document class, optionally after a
// textual change that makes the variant a test needs.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

namespace pravon::test {

inline QByteArray deviceText(const QString &path) {
    QFile file(pravon::test::veskSimDeviceDir() + path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing device document " << path.toStdString();
    return file.readAll();
}

// The document at `path` below the device folder as T, with each pair's first text replaced by
// its second (each must occur).
template <class T>
std::shared_ptr<T> deviceDocument(const QString &path,
                                  const QList<std::pair<QString, QString>> &changes = {}) {
    QString text = QString::fromUtf8(deviceText(path));
    for (const auto &[from, to] : changes) {
        EXPECT_TRUE(text.contains(from)) << from.toStdString();
        text.replace(from, to);
    }
    auto document = VKXMLDocument::documentWithData<T>(text.toUtf8());
    if (!document) {
        ADD_FAILURE() << document.error().toString().toStdString();
        return nullptr;
    }
    return document.value();
}

// The canonical form of an XML text (as the kit serialises it after parsing), to compare
// documents without regard to blanks between elements.
inline QByteArray canonical(const QByteArray &xml) {
    auto document = VKXMLDocument::documentWithData(xml);
    return document ? document.value()->XMLData() : QByteArray("unparsable: ") + xml;
}

} // namespace pravon::test
