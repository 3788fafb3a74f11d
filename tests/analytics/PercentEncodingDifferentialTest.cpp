// The query's percent-encoder against Python's urllib.parse.quote(s, safe='-._~'), the common
// reference for encoding everything but the unreserved characters, on generated strings. A lone
// surrogate has no UTF-8 form (quote() refuses it); the encoder sends U+FFFD in its place, so the
// reference first decodes the UTF-16 units with replacement, which is the identity for every
// string without a lone surrogate.
#include "analytics/kit/TLKMeasurementURLQuery.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace pravon {
namespace {

const char *const ReferenceScript = R"PY(
import json, sys
from urllib.parse import quote
out = []
for s in json.load(sys.stdin):
    t = s.encode('utf-16-le', 'surrogatepass').decode('utf-16-le', 'replace')
    out.append(quote(t, safe='-._~'))
sys.stdout.write('\n'.join(out))
)PY";

// JSON text of the strings with every unit outside printable ASCII as \uXXXX, so that lone
// surrogates reach the reference as they are.
QByteArray jsonArray(const std::vector<QString> &strings) {
    QByteArray out = "[";
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        for (const QChar c : strings[i]) {
            const char16_t u = c.unicode();
            if (u >= 0x20 && u < 0x7F && u != u'"' && u != u'\\')
                out += char(u);
            else
                out += QByteArray("\\u") + QByteArray::number(u, 16).rightJustified(4, '0');
        }
        out += '"';
    }
    return out + "]";
}

std::vector<QString> generatedStrings() {
    std::vector<QString> strings = {
        QString(),
        QStringLiteral("a b&c"),
        QString::fromUtf8("ü"),
        QString(QChar(0xD800)),                                 // lone high
        QString(QChar(0xDFFF)),                                 // lone low
        QString(QChar(0xDC00)) + QChar(0xD800),                 // reversed pair
        QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDDA8), // high, then a pair
        QStringLiteral("x") + QChar(0xD800),                    // high at the end
        QString(QChar(0)) + QChar(0x7F) + QChar(0xFFFD) + QChar(0xFEFF) + QChar(0xFFFF),
    };
    std::mt19937 random(20261215);
    const auto pick = [&random](std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
    };
    for (int n = 0; n < 3000; ++n) {
        QString s;
        const std::uint32_t length = pick(0, 24);
        for (std::uint32_t i = 0; i < length; ++i) {
            switch (pick(0, 7)) {
            case 0:
            case 1:
                s += QChar(char16_t(pick(0x00, 0x7F)));
                break;
            case 2:
                s += QChar(char16_t(pick(0x80, 0x7FF)));
                break;
            case 3: {
                char16_t u = char16_t(pick(0x800, 0xFFFF - 0x800));
                if (u >= 0xD800) // skip the surrogate range
                    u = char16_t(u + 0x800);
                s += QChar(u);
                break;
            }
            case 4: {
                const char32_t cp = pick(0x10000, 0x10FFFF);
                s += QString::fromUcs4(&cp, 1);
                break;
            }
            case 5:
                s += QChar(char16_t(pick(0xD800, 0xDBFF))); // high, paired only by chance
                break;
            case 6:
                s += QChar(char16_t(pick(0xDC00, 0xDFFF))); // low, paired only by chance
                break;
            default:
                s += QChar(u"-._~ %/?&=+:"[pick(0, 11)]);
                break;
            }
        }
        strings.push_back(s);
    }
    return strings;
}

TEST(PercentEncodingDifferential, AgreesWithPythonQuote) {
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    const std::vector<QString> strings = generatedStrings();

    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromLatin1(ReferenceScript)});
    ASSERT_TRUE(process.waitForStarted(60000)) << process.errorString().toStdString();
    process.write(jsonArray(strings));
    process.closeWriteChannel();
    // Generous: the machine may be loaded.
    ASSERT_TRUE(process.waitForFinished(120000)) << "the reference did not finish";
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const QList<QByteArray> expected = process.readAllStandardOutput().split('\n');
    ASSERT_EQ(std::size_t(expected.size()), strings.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < strings.size() && mismatches < 10; ++i) {
        const QByteArray encoded = TLKMeasurementURLQuery::percentEncoded(strings[i]);
        if (encoded != expected[int(i)]) {
            ++mismatches;
            ADD_FAILURE() << "string #" << i << " (" << jsonArray({strings[i]}).toStdString() << "): encoded "
                          << encoded.toStdString() << ", reference " << expected[int(i)].toStdString();
        }
    }
    // The fixed cases at the start, spelled out.
    EXPECT_EQ(expected[1], QByteArray("a%20b%26c"));
    EXPECT_EQ(expected[2], QByteArray("%C3%BC"));
    EXPECT_EQ(expected[3], QByteArray("%EF%BF%BD"));
    EXPECT_EQ(expected[6], QByteArray("%EF%BF%BD%F0%9F%96%A8"));
}

} // namespace
} // namespace pravon
