// One paper size of a print queue: the print system's identifier ("iso-a4", "na-letter"), its
// name for display, its size and its margins in points. Borderless when every margin is below
// one point. Archivable (keyed). A plain value; any thread.
#pragma once

#include "platform/foundation/Coding.h"
#include "platform/print/PrintSystemTypes.h"

#include <QString>
#include <memory>

namespace pravon {

struct TVKPaperSize {
    double width = 0;
    double height = 0;
    bool operator==(const TVKPaperSize &) const = default;
};

struct TVKPaperMargins {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const TVKPaperMargins &) const = default;
};

class TVKPaper : public ICoding {
public:
    static inline const QString ClassName = QStringLiteral("TVKPaper");

    TVKPaper(TVKPaperSize size, TVKPaperMargins margins) : size_(size), margins_(margins) {}
    // The paper of a print-system paper.
    explicit TVKPaper(const PrintSystemPaper &paper);

    const QString &identifier() const { return identifier_; }
    void setIdentifier(const QString &identifier) { identifier_ = identifier; }
    const QString &localizedName() const { return localizedName_; }
    void setLocalizedName(const QString &name) { localizedName_ = name; }
    TVKPaperSize size() const { return size_; }
    TVKPaperMargins margins() const { return margins_; }
    bool isBorderless() const;

    // ICoding: "identifier", "localizedName", "width", "height", "marginTop", "marginLeft",
    // "marginBottom", "marginRight".
    QString className() const override { return ClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    static std::shared_ptr<TVKPaper> decode(KeyedUnarchiver &coder);
    static void registerCodingClasses();

private:
    QString identifier_;
    QString localizedName_;
    TVKPaperSize size_;
    TVKPaperMargins margins_;
};

} // namespace pravon
