// The model of one tile of a collection row: its position in the shown list, the number of shown
// tiles, whether it may animate its changes now and whether its content is centred. Tiles watch
// the change signals. Main thread only; owns nothing.
#pragma once

#include <QObject>

namespace pravon {

class TVKCollectionViewItemRepresentation : public QObject {
    Q_OBJECT
    Q_PROPERTY(qulonglong index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(qulonglong collectionItemsCount READ collectionItemsCount WRITE setCollectionItemsCount NOTIFY
                   collectionItemsCountChanged)
public:
    explicit TVKCollectionViewItemRepresentation(QObject *parent = nullptr);

    quint64 index() const { return index_; }
    void setIndex(quint64 index);
    quint64 collectionItemsCount() const { return collectionItemsCount_; }
    void setCollectionItemsCount(quint64 count);
    bool isAnimationAllowed() const { return animationAllowed_; }
    void setAnimationAllowed(bool allowed) { animationAllowed_ = allowed; }
    bool centerContentHorizontally() const { return centerContentHorizontally_; }
    void setCenterContentHorizontally(bool center) { centerContentHorizontally_ = center; }

signals:
    void indexChanged();
    void collectionItemsCountChanged();

private:
    quint64 index_ = 0;
    quint64 collectionItemsCount_ = 0;
    bool animationAllowed_ = true;
    bool centerContentHorizontally_ = false;
};

} // namespace pravon
