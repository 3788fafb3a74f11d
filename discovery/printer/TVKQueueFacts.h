// What a device's queue-matching block reads of one print queue of the local print server: the
// queue's name and identifier and its device URI from the server's listing, the DNS-SD service
// behind a "dnssd" device URI, and what the queue's PPD says about the model and fax. The print
// queues make these (a print queue is one); discovery only reads them, so that a printer can
// judge a queue without knowing the print-queue classes.
//
// A plain value: every reading returns a field set when the value was made. Any thread.
#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace pravon {

class TVKQueueFacts {
public:
    TVKQueueFacts() = default;
    TVKQueueFacts(QString name, QString identifier, std::optional<QString> deviceURI,
                  std::optional<QString> printerModelName = std::nullopt, bool isFax = false);

    QString name() const { return name_; }
    QString identifier() const { return identifier_; }
    std::optional<QString> deviceURI() const { return deviceURI_; }
    // For a "dnssd" device URI, the service type ("_ipp._tcp.") and name of its host
    // ("<name>.<type><domain>"), empty when the host has not that form; none otherwise.
    std::optional<QString> printServiceType() const;
    std::optional<QString> printServiceName() const;
    // The model name of the queue's PPD; none without a PPD or without the keyword.
    std::optional<QString> printerModelName() const { return printerModelName_; }
    // Whether the queue is a fax queue (by its PPD).
    bool isFax() const { return isFax_; }

protected:
    void setPPDFacts(std::optional<QString> printerModelName, bool isFax);

private:
    QString name_;
    QString identifier_;
    std::optional<QString> deviceURI_;
    // Groups 1 and 2 of the dnssd host, or none.
    std::optional<std::pair<QString, QString>> serviceNameAndType_;
    std::optional<QString> printerModelName_;
    bool isFax_ = false;
};

} // namespace pravon
