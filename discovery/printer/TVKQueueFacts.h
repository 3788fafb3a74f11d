// What a device's queue-matching block reads of one print queue of the local print server: the
// queue's name and identifier and its device URI from the server's listing, the DNS-SD service
// behind a "dnssd" device URI, and what the queue's PPD says about the model and fax. The print
// queues make these (a print queue is one); discovery only reads them, so that a printer can
// judge a queue without knowing the print-queue classes.
//
// Every reading returns a field set when the value was made, except the PPD facts of a value
// made without them: those read none and false until they are set, once (setPPDFacts), and what
// was set from then on. A reading of the PPD facts before they are set is remembered
// (ppdFactsAsked), so that the holder learns whether a judgement of the queue needed its PPD.
// Any thread: the PPD facts are published whole, so a reader sees either none of them or all.
#pragma once

#include <QString>
#include <atomic>
#include <optional>
#include <utility>

namespace pravon {

class TVKQueueFacts {
public:
    TVKQueueFacts() = default;
    // Without PPD facts (set later with setPPDFacts).
    TVKQueueFacts(QString name, QString identifier, std::optional<QString> deviceURI);
    // With its PPD facts.
    TVKQueueFacts(QString name, QString identifier, std::optional<QString> deviceURI,
                  std::optional<QString> printerModelName, bool isFax);
    TVKQueueFacts(const TVKQueueFacts &) = delete;
    TVKQueueFacts &operator=(const TVKQueueFacts &) = delete;

    QString name() const { return name_; }
    QString identifier() const { return identifier_; }
    std::optional<QString> deviceURI() const { return deviceURI_; }
    // For a "dnssd" device URI, the service type ("_ipp._tcp.") and name of its host
    // ("<name>.<type><domain>"), empty when the host has not that form; none otherwise.
    std::optional<QString> printServiceType() const;
    std::optional<QString> printServiceName() const;
    // The model name of the queue's PPD; none without a PPD or without the keyword, and before
    // the PPD facts are set.
    std::optional<QString> printerModelName() const {
        if (!hasPPDFacts()) {
            notePPDFactsAsked();
            return std::nullopt;
        }
        return printerModelName_;
    }
    // Whether the queue is a fax queue (by its PPD); false before the PPD facts are set.
    bool isFax() const {
        if (!hasPPDFacts()) {
            notePPDFactsAsked();
            return false;
        }
        return isFax_;
    }
    // Whether the PPD facts are set.
    bool hasPPDFacts() const { return ppdFactsSet_.load(std::memory_order_acquire); }
    // Whether the PPD facts were read before they were set (since the last clearPPDFactsAsked).
    bool ppdFactsAsked() const { return ppdFactsAsked_.load(std::memory_order_relaxed); }
    void clearPPDFactsAsked() const { ppdFactsAsked_.store(false, std::memory_order_relaxed); }

protected:
    // Sets the PPD facts once and publishes them together with whatever the caller wrote before
    // (a subclass's own PPD facts); later calls change nothing. Not to be called by two threads
    // at once.
    void setPPDFacts(std::optional<QString> printerModelName, bool isFax);

private:
    QString name_;
    QString identifier_;
    std::optional<QString> deviceURI_;
    // Groups 1 and 2 of the dnssd host, or none.
    std::optional<std::pair<QString, QString>> serviceNameAndType_;
    std::optional<QString> printerModelName_;
    bool isFax_ = false;
    std::atomic<bool> ppdFactsSet_{false};
    mutable std::atomic<bool> ppdFactsAsked_{false};

    void notePPDFactsAsked() const { ppdFactsAsked_.store(true, std::memory_order_relaxed); }
};

} // namespace pravon
