// Fixture documents of the XML tests.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace pravon::test {

// The fixture file's bytes; a failed expectation when it cannot be read.
QByteArray xmlFixture(const QString &name);

template <class T = VKXMLDocument>
std::shared_ptr<T> parsedFixture(const QString &name) {
    auto document = VKXMLDocument::documentWithData<T>(xmlFixture(name));
    EXPECT_TRUE(document.ok()) << name.toStdString();
    return document.ok() ? document.value() : nullptr;
}

} // namespace pravon::test
