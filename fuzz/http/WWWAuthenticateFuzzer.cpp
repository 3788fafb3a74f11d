// WWW-Authenticate values into the challenge parser and the authentication built from them;
// a chosen challenge must answer with an Authorization field that keeps to one line.
#include "devicekit/http/VKHTTPAuthentication.h"
#include "devicekit/http/VKWWWAuthenticateParser.h"

#include <cstdint>
#include <cstdlib>

using namespace pravon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto challenges = VKWWWAuthenticateParser::parse(value);
    if (challenges && (challenges->isEmpty() || challenges->size() > VKWWWAuthenticateParser::kMaximumChallenges))
        abort();
    auto auth = VKHTTPAuthentication::makeFromResponse(401, {{"WWW-Authenticate", value}});
    if (auth && auth->isValid()) {
        auto request = VKHTTPMessage::makeRequest("GET", QUrl("http://d/p?q=1"));
        if (!auth->applyCredentials(*request, "user", "pass"))
            abort();
        const QString a = request->headerField("Authorization").value_or(QString());
        if (a.isEmpty() || a.contains(QLatin1Char('\n')) || a.contains(QLatin1Char('\r')))
            abort();
    }
    return 0;
}
