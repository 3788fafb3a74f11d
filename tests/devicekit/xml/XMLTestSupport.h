// Fixture documents of the XML tests.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"

#include <QFile>
#include <gtest/gtest.h>

namespace pravon::test {

inline QByteArray xmlFixture(const QString &name) {
    QFile file(QStringLiteral(VK_XML_FIXTURE_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

template <class T = VKXMLDocument>
std::shared_ptr<T> parsedFixture(const QString &name) {
    auto document = VKXMLDocument::documentWithData<T>(xmlFixture(name));
    EXPECT_TRUE(document.ok()) << name.toStdString();
    return document.ok() ? document.value() : nullptr;
}

} // namespace pravon::test
