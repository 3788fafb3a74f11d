// The installation list: one progress row (TVKPackageInstallationCellView over a
// TVKPackageInstallationRepresenation) per installer of an installation model, in order. The
// rows cannot be selected. The model runs the installation; this class only shows it.
//
// Main thread only. Owns its view and the row models; the installation model must outlive it.
#pragma once

#include "screens/software/model/TVKSoftwareInstallationModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <optional>

class QWidget;

namespace pravon {

class TVKPackageInstallationCellView;
class TVKPackageInstallationRepresenation;

class TVKSoftwareInstallationViewController : public QObject {
    Q_OBJECT
public:
    explicit TVKSoftwareInstallationViewController(TVKSoftwareInstallationModel &model,
                                                   QObject *parent = nullptr);
    ~TVKSoftwareInstallationViewController() override;

    TVKSoftwareInstallationModel &model() const { return model_; }
    // Loaded on first use (which makes the rows); deleted with the controller unless the caller
    // deleted it first.
    QWidget *view();
    const QList<TVKPackageInstallationRepresenation *> &items() const { return items_; }
    const QList<TVKPackageInstallationCellView *> &rowViews() const { return rowViews_; }
    // Test seam: the rows' stall time.
    void setInstallationStallTimeout(std::chrono::milliseconds timeout);

private:
    TVKSoftwareInstallationModel &model_;
    QPointer<QWidget> view_;
    QList<TVKPackageInstallationRepresenation *> items_;
    QList<TVKPackageInstallationCellView *> rowViews_;
    std::optional<std::chrono::milliseconds> stallTimeout_;
};

} // namespace pravon
