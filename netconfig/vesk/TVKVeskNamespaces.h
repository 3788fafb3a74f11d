// The namespaces the program itself writes into Vesk documents (the fixed Wi-Fi-on body): the
// maker's schema host is a setting ("VeskSchemaHost"; DefaultSchemaHost without one), and so is
// the unused sample namespace of that body ("VeskSampleNamespace"). Every other body carries the
// namespaces of the device's own document. Plain values; any thread.
#pragma once

#include <QString>

namespace pravon {

struct TVKVeskNamespaces {
    static inline const QString SchemaHostSettingKey = QStringLiteral("VeskSchemaHost");
    static inline const QString DefaultSchemaHost = QStringLiteral("www.quazel-zedmont.com");
    static inline const QString SampleNamespaceSettingKey = QStringLiteral("VeskSampleNamespace");
    static inline const QString DefaultSampleNamespace =
        QStringLiteral("http://www.example.com/schemas/sample/1.0");
    static inline const QString SchemaInstance = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

    static TVKVeskNamespaces withSchemaHost(const QString &host, const QString &sampleNamespace);
    // From the standard user defaults (the defaults without an application object or setting).
    static TVKVeskNamespaces current();

    QString dictionaries; // dd
    QString ioManagement; // io
    QString resourceMap;  // map
    QString wifi;         // wifi
    QString sample;       // n1, declared and unused
};

} // namespace pravon
