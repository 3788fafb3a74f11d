// What the rename popover lets the user give the device as its Bonjour name: a DNS-SD service
// instance name holds no control characters (RFC 6763, section 4.1.1), and no bidirectional
// override, isolate or other invisible format character that would make the name shown differ
// from the name sent. Such text cannot stand in the field (the popover's formatter refuses it, as
// it refuses a 64th byte), and a field that still holds one never becomes the name handed over.
#include "netconfig/wifi/TVKBonjourNameStringFormatter.h"
#include "screens/setup/model/TVKWiFiSheetModels.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

QString withCode(const char *before, char32_t code, const char *after) {
    // (QString::fromUcs4 would drop a byte-order mark at its start.)
    const QString character = code < 0x10000 ? QString(QChar(char16_t(code))) : QString::fromUcs4(&code, 1);
    return QString::fromUtf8(before) + character + QString::fromUtf8(after);
}

} // namespace

TEST(RenamePrinterName, RefusesWhatAServiceInstanceNameMayNotHold) {
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");
    const QChar loneHigh(char16_t(0xD83D));
    const struct {
        const char *name;
        QString typed;
        bool allowed;
    } cases[] = {
        {"plain", QStringLiteral("Lab printer"), true},
        {"accents and other scripts",
         QString::fromUtf8("Bur\xc3\xa9"
                           "au \xe5\x86\x86 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"),
         true},
        {"punctuation a DNS label would refuse is fine here", QStringLiteral("Lab.2 (3rd floor) #1"), true},
        {"emoji, a surrogate pair", QStringLiteral("Printer ") + face, true},
        {"zero-width joiner of an emoji sequence", withCode("\xf0\x9f\x91\xa9", 0x200D, "\xf0\x9f\x92\xbb"),
         true},
        {"zero-width non-joiner of Persian",
         withCode("\xd9\x85\xdb\x8c", 0x200C, "\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85"), true},
        {"blanks and line breaks around it (dropped)", QStringLiteral("\t Lab \n"), true},
        {"NUL inside", withCode("Lab", 0x0000, "printer"), false},
        {"NUL at the end", withCode("Lab", 0x0000, ""), false},
        {"line feed inside", QStringLiteral("Lab\nprinter"), false},
        {"tab inside", QStringLiteral("Lab\tprinter"), false},
        {"escape", withCode("Lab", 0x001B, "[31m"), false},
        {"DEL", withCode("Lab", 0x007F, ""), false},
        {"C1 control", withCode("Lab", 0x009B, "2J"), false},
        {"left-to-right embedding", withCode("", 0x202A, "Lab"), false},
        {"right-to-left override", withCode("Lab", 0x202E, "fdp.exe"), false},
        {"pop directional formatting", withCode("Lab", 0x202C, ""), false},
        {"left-to-right isolate", withCode("", 0x2066, "Lab"), false},
        {"first strong isolate", withCode("", 0x2068, "Lab"), false},
        {"pop directional isolate", withCode("Lab", 0x2069, ""), false},
        {"right-to-left mark", withCode("Lab", 0x200F, ""), false},
        {"Arabic letter mark", withCode("Lab", 0x061C, ""), false},
        {"zero-width space", withCode("La", 0x200B, "b"), false},
        {"byte-order mark", withCode("", 0xFEFF, "Lab"), false},
        {"soft hyphen", withCode("La", 0x00AD, "b"), false},
        {"tag character", withCode("Lab", 0xE0041, ""), false},
        {"line separator inside", withCode("Lab", 0x2028, "printer"), false},
        {"unpaired surrogate", QStringLiteral("Lab") + loneHigh + QStringLiteral("x"), false},
    };
    const TVKBonjourNameStringFormatter formatter(TVKRenamePrinterModel::MaximumNameLength);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatter.isPartialStringValidForDisplay(c.typed), c.allowed);
        EXPECT_EQ(formatter.isPartialStringValid(c.typed), c.allowed);
        TVKRenamePrinterModel model(QStringLiteral("Office"), true);
        ASSERT_TRUE(model.setFieldText(QStringLiteral("Lab")));
        EXPECT_EQ(model.setFieldText(c.typed), c.allowed);
        EXPECT_EQ(model.fieldText(), c.allowed ? c.typed : QStringLiteral("Lab"))
            << "a refused text leaves the field";
        // A refusal says why; a text taken says nothing.
        EXPECT_EQ(model.nameRefusal().has_value(), !c.allowed);
        if (!c.allowed) {
            EXPECT_TRUE(model.nameRefusal()->startsWith(QStringLiteral("A device name cannot hold control characters")));
        }
        model.prepareForClosing();
        EXPECT_EQ(model.printerName(), c.allowed ? c.typed.trimmed() : QStringLiteral("Lab"));
    }
    // The length limit still counts bytes of UTF-8.
    EXPECT_TRUE(formatter.isPartialStringValidForDisplay(QString(63, QLatin1Char('n'))));
    EXPECT_FALSE(formatter.isPartialStringValidForDisplay(QString(31, QChar(0xE9)) + QStringLiteral("ab")));
    TVKRenamePrinterModel model(QStringLiteral("Office"), true);
    EXPECT_FALSE(model.setFieldText(QString(64, QLatin1Char('n'))));
    ASSERT_TRUE(model.nameRefusal().has_value());
    EXPECT_EQ(*model.nameRefusal(), QStringLiteral("The name is too long: a device name has at most 63 bytes (63 English "
                                                   "letters, fewer letters of other scripts)."));
    EXPECT_TRUE(model.setFieldText(QStringLiteral("Lab")));
    EXPECT_FALSE(model.nameRefusal().has_value());
}

// The device's own name may hold what the user may not type: it is shown as it came and handed
// back unchanged (the owner sends nothing for an unchanged name). Even when trimming the field
// would make it differ (a blank in front), it never becomes a new name with the override in it.
TEST(RenamePrinterName, ADeviceNameWithControlsIsNeverHandedOverAsANewName) {
    const QString reported = withCode(" Office", 0x202E, "xed");
    TVKRenamePrinterModel model(reported, true);
    EXPECT_EQ(model.fieldText(), reported);
    model.prepareForClosing();
    EXPECT_EQ(model.printerName(), reported);
    EXPECT_FALSE(model.setFieldText(reported + QStringLiteral("2"))) << "editing it further is refused";
}
