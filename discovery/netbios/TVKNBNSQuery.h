// NetBIOS name queries (RFC 1001/1002 name service): the broadcast request for a name, and the
// IPv4 addresses read out of the answer to that request. Stateless; any thread.
//
// Each request carries a random transaction identifier. An answer counts only when it carries
// the request's identifier and the very name the request asked for; anything else is no answer
// (a host on the link must not be able to steer a name to an address of its choosing by
// answering first or answering another question).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace pravon {

class TVKBinaryDecoder;

class TVKNBNSQuery {
public:
    // NetBIOS names are 15 characters and a suffix byte.
    static constexpr int MaxNameLength = 15;
    // Largest answer read; a name-service datagram is far smaller.
    static constexpr qsizetype MaxResponseLength = 1024;
    static constexpr std::uint16_t QueryFlags = 0x0110;  // query, recursion desired, broadcast
    static constexpr std::uint16_t ResponseFlagsMask = 0xF80F;
    static constexpr std::uint16_t ResponseFlags = 0x8000; // response, opcode 0, result 0
    static constexpr std::uint16_t TypeNB = 0x0020;
    static constexpr std::uint16_t ClassIN = 1;
    static constexpr int AddressEntryLength = 6;

    // The request datagram for the name with a random transaction identifier; nullopt when the
    // upper-cased name is longer than 15 characters or holds a character outside ASCII.
    static std::optional<QByteArray> requestForHostName(const QString &hostName);
    // The same with a given transaction identifier.
    static std::optional<QByteArray> requestForHostName(const QString &hostName, std::uint16_t transactionID);

    // The unique-name addresses of an answer to `request`, in dotted-decimal form and entry
    // order (empty when the answer is well-formed but has none); nullopt when the answer breaks
    // a rule of the format, or carries another transaction identifier or another name than the
    // request.
    static std::optional<QStringList> addressesFromResponse(const QByteArray &response, const QByteArray &request);
    // Whether `response` is a well-formed answer to `request` (the datagram filter of the
    // broadcast socket).
    static bool isAnswerToRequest(const QByteArray &response, const QByteArray &request);

    // Reads a length byte and that many bytes and answers their first-level decoding.
    static std::optional<QString> parseResourceRecordName(TVKBinaryDecoder &decoder);
    // The transaction identifier and the 16-character name of a request built here.
    static std::optional<std::uint16_t> transactionIDOfRequest(const QByteArray &request);
    static std::optional<QString> nameOfRequest(const QByteArray &request);
    // The 16-character NetBIOS name of a typed host name: upper case, blanks to 15 characters,
    // then 0x00. Nullopt when longer than 15 characters.
    static std::optional<QString> netBIOSNameForHostName(const QString &hostName);
};

} // namespace pravon
