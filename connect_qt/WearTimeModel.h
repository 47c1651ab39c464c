#pragma once
// The days of one verified recording for QML's wear-time chart, one row per day in day order.

#include <QAbstractListModel>
#include <QHash>
#include <QVariant>
#include <memory>
#include <vector>

#include "connect_qt/WearTimeItem.h"

namespace kiv {

class WearTimeModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        WearTimeRole = Qt::UserRole + 1,
        ErrorTimeRole,
        TotalTimeRole,
        DominantSteppingDiceFaceRole,
        NumDominantSteppingDiceChangesFaceRole,
        DominantSittingDiceFaceRole,
    };

    explicit WearTimeModel(QObject* parent = nullptr);
    ~WearTimeModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addItem(std::unique_ptr<WearTimeItem> item);
    void clear();

private:
    std::vector<std::unique_ptr<WearTimeItem>> items;
};

}  // namespace kiv
