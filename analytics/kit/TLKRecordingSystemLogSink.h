// The simulated system-log sink: records the ident it was opened with and every line with its
// level, and can be told to refuse opening. Threads: any (guarded). Owns: the records.
#pragma once

#include "analytics/kit/ITLKSystemLogSink.h"

#include <QString>
#include <QVector>
#include <mutex>

namespace pravon {

class TLKRecordingSystemLogSink : public ITLKSystemLogSink {
public:
    struct Line {
        int level = 0;
        QString text;
    };

    explicit TLKRecordingSystemLogSink(bool opens = true) : opens_(opens) {}

    bool open(const QString &ident) override;
    void write(int level, const QString &text) override;
    void close() override;

    QVector<Line> lines() const;
    QString ident() const;
    int openCount() const;
    bool isClosed() const;

private:
    mutable std::mutex mutex_;
    bool opens_;
    QString ident_;
    QVector<Line> lines_;
    int openCount_ = 0;
    bool closed_ = false;
};

} // namespace pravon
