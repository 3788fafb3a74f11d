// A settable printer for the web-setup tests that may also answer the two optional members web
// setup reads: the alternate Vesk URI (USB devices) and whether it needs the printing-protocols
// information. Header-only; main thread.
#pragma once

#include "tests/support/SettablePrinter.h"

namespace pravon::test {

class WebSetupPrinter : public SettablePrinter {
public:
    std::optional<QString> alternateURI; // answered only when set
    std::optional<bool> needsProtocolsInfo;

    static std::shared_ptr<WebSetupPrinter> make(const QString &uri, TVKPrinterLocationType place) {
        auto printer = std::make_shared<WebSetupPrinter>();
        printer->uri = QUrl(uri);
        printer->place = place;
        printer->ident = QStringLiteral("QZ Model 400 (web setup)");
        printer->serial = QStringLiteral("SN-0400");
        return printer;
    }

    bool respondsTo(OptionalMember member) const override {
        if (member == OptionalMember::AlternateVeskURI)
            return alternateURI.has_value();
        if (member == OptionalMember::NeedsPrintingProtocolsSupportInfo)
            return needsProtocolsInfo.has_value();
        return SettablePrinter::respondsTo(member);
    }
    std::optional<QString> alternateVeskURI() const override { return alternateURI; }
    bool needsPrintingProtocolsSupportInfo() const override { return needsProtocolsInfo.value_or(false); }
};

} // namespace pravon::test
