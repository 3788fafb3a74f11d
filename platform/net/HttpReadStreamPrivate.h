// Internal state of an HttpReadStream shared with its thread's CurlMultiDriver: the libcurl
// handle and what libcurl's callbacks produced until the driver hands it to the stream.
#pragma once

#include "platform/net/CurlMultiDriver.h"
#include "platform/net/HttpChunkedDecoder.h"
#include "platform/net/HttpReadStream.h"

#include <QObject>
#include <curl/curl.h>
#include <memory>

namespace pravon {

struct OpenSslLibrary;

struct HttpReadStream::Private {
    HttpReadStream *owner = nullptr;
    const CurlLibrary *curl = nullptr; // set on the first open, before easy
    const OpenSslLibrary *tls = nullptr; // set with curl (the certificate check's functions)
    CURL *easy = nullptr;
    curl_slist *headerList = nullptr;
    bool added = false;
    std::shared_ptr<CurlMultiDriver::Link> link; // of the driver that runs the transfer

    // Header being received (one response; reset for interim and followed ones).
    QByteArray statusLine;
    QList<QPair<QByteArray, QByteArray>> headerLines;
    bool headPending = false; // a final head is complete and not yet delivered
    bool redirectRefused = false; // the final head is a redirection not followed (body elsewhere)
    QString headerFault;          // why the header was refused (HttpFieldRules); empty while it is not
    // The final response's chunked body, which libcurl hands over as it came (its own decoding is
    // off): decoded here by the rules every stream shares. None for other framings.
    std::unique_ptr<HttpChunkedDecoder> chunked;
    QString bodyFault; // why the chunked body was refused; empty while it is not
    bool bytesPending = false;
    bool finished = false;
    CURLcode result = CURLE_OK;
    bool finishDelivered = false;
    curl_socket_t lastOpenedSocket = CURL_SOCKET_BAD; // the newest socket libcurl made for this transfer
    QByteArray pinnedCertificate;    // the options' pin
    QByteArray presentedCertificate; // digest of the server certificate of the last handshake
    bool bodyPaused = false;         // the body stream had nothing to give
    bool receivePaused = false;      // the buffer was full (kBufferLimit): libcurl holds a piece
    bool delivering = false;         // the client's bytes callback is running
    bool fileTransfer = false;       // an ftp:// transfer (no HTTP header)
    std::unique_ptr<QObject> bodyWatch; // receives the body stream's signals (opening thread)

    void finish(CURLcode code) {
        finished = true;
        result = code;
    }
    static size_t headerCallback(char *data, size_t size, size_t count, void *userp);
    // The redirection just received would take the request's body to another origin.
    static bool redirectCarriesBodyElsewhere(const Private &p);
    static size_t writeCallback(char *data, size_t size, size_t count, void *userp);
    static size_t readCallback(char *buffer, size_t size, size_t count, void *userp);
    static int seekCallback(void *userp, curl_off_t offset, int origin);
    // Lets a paused upload go on (on the opening thread, outside libcurl).
    void resumeBody();
    // Lets a receive paused for room go on (on the opening thread, outside libcurl): the piece
    // libcurl held comes at once, the rest as the transfer runs again.
    void resumeReceive();
    // The head of a file transfer, made from what libcurl learnt of the file.
    static void makeFileTransferHead(Private &p, HttpReadStream &s);
    static int socketOptionCallback(void *userp, curl_socket_t socket, curlsocktype purpose);
    // Installs the certificate check below on the TLS context libcurl made for the transfer.
    static CURLcode sslContextCallback(CURL *easy, void *sslContext, void *userp);
};

} // namespace pravon
