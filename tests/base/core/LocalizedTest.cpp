// The program's texts: a translation's placeholders take the arguments in the order the
// translation names them (a text with two arguments reordered by its translation, or one
// argument used twice), a symbolic key without translation gives its English text, another
// table is looked up by name, and a text without arguments comes back as it is.
#include "base/core/TVKLocalized.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

class TableTranslator : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *, int) const override {
        const QByteArray c(context), s(source);
        if (c == "Other" && s == "Help")
            return QStringLiteral("Hilfe");
        if (c == "Other")
            return {};
        if (s == "Select \"%1$@\" with Location value \"%2$@\"")
            return QStringLiteral("Mit Standort \"%2$@\" \"%1$@\" auswählen");
        if (s == "Copy %@ to %@")
            return QStringLiteral("%@ nach %@ kopieren");
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(Localized, ArgumentsFollowTheTranslationsPlaceholders) {
    TableTranslator translator;
    QCoreApplication::installTranslator(&translator);
    const QString a = QStringLiteral("A"), b = QStringLiteral("B%@");
    const struct {
        const char *name;
        QString got;
        QString expected;
    } cases[] = {
        {"positional, reordered by the translation",
         localized(QStringLiteral("Select \"%1$@\" with Location value \"%2$@\""), a, b),
         QStringLiteral("Mit Standort \"B%@\" \"A\" auswählen")},
        {"sequential, an argument's own %@ left alone", localized(QStringLiteral("Copy %@ to %@"), b, a),
         QStringLiteral("B%@ nach A kopieren")},
        {"untranslated: the key is the format", localized(QStringLiteral("Quit %1$@ and reopen %1$@"), a),
         QStringLiteral("Quit A and reopen A")},
        {"no arguments: the text as it is", localized(QStringLiteral("100% sure %@")), QStringLiteral("100% sure %@")},
        {"symbolic key: its English text", localized(TVKTextKey{QStringLiteral("Some_Symbolic_Key"), QStringLiteral("Hello %@")}, a),
         QStringLiteral("Hello A")},
        {"another table", localized(TVKTextKey{QStringLiteral("Help"), {}, QStringLiteral("Other")}),
         QStringLiteral("Hilfe")},
        {"another table, untranslated key", localized(TVKTextKey{QStringLiteral("Copy %@ to %@"), {}, QStringLiteral("Other")}, a, b),
         QStringLiteral("Copy A to B%@")},
    };
    QCoreApplication::removeTranslator(&translator);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}
