#include "screens/setup/model/TVKPrintServerWords.h"

#include "base/core/TVKLocalized.h"

#include <algorithm>

namespace pravon {

namespace {

// A keyword as IPP defines it (lowercase letters, digits, '-', '_', '.'), or a number in hex.
bool nameable(const QString &keyword) {
    if (keyword.isEmpty() || keyword.size() > 255)
        return false;
    if (keyword.startsWith(QLatin1String("0x")))
        return true;
    return std::all_of(keyword.begin(), keyword.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' || u == u'.';
    });
}

} // namespace

QString TVKPrintServerWords::refusal(TVKPrintServerRefusal refusal, const QString &keyword) {
    switch (refusal) {
    case TVKPrintServerRefusal::None:
        return {};
    case TVKPrintServerRefusal::BadRequest:
        return localized(QStringLiteral("It did not accept the request."));
    case TVKPrintServerRefusal::NotAllowed:
        return localized(QStringLiteral("It does not allow this user to do that."));
    case TVKPrintServerRefusal::NotPossible:
        return localized(QStringLiteral("It cannot do that as things are."));
    case TVKPrintServerRefusal::NotFound:
        return localized(QStringLiteral("It does not know the print queue."));
    case TVKPrintServerRefusal::TooLarge:
        return localized(QStringLiteral("The request is too large for it."));
    case TVKPrintServerRefusal::FormatNotAccepted:
        return localized(QStringLiteral("The queue does not accept the page's format."));
    case TVKPrintServerRefusal::InternalError:
        return localized(QStringLiteral("It had an internal error."));
    case TVKPrintServerRefusal::NotSupported:
        return localized(QStringLiteral("It does not support the request."));
    case TVKPrintServerRefusal::Unavailable:
        return localized(QStringLiteral("Its printing service is not available now."));
    case TVKPrintServerRefusal::Busy:
        return localized(QStringLiteral("It is busy. Wait a moment."));
    case TVKPrintServerRefusal::NotAcceptingJobs:
        return localized(QStringLiteral("The print queue does not accept jobs now."));
    case TVKPrintServerRefusal::Deactivated:
        return localized(QStringLiteral("The printer is deactivated."));
    case TVKPrintServerRefusal::Other:
        break;
    }
    if (!nameable(keyword))
        return localized(QStringLiteral("It answered with an error."));
    return localized(QStringLiteral("It answered with the error \u201C%@\u201D."), keyword);
}

QString TVKPrintServerWords::advice(TVKPrintServerRefusal refusal) {
    if (refusal == TVKPrintServerRefusal::NotAcceptingJobs)
        return localized(QStringLiteral("Enable the queue in the system's printer settings, and then try again."));
    return {};
}

} // namespace pravon
