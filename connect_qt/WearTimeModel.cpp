/*
 * Serves a list of per-day items to QML. data() finds the item by row and picks one of its fields
 * by role, and roleNames() gives the roles the names that QML uses, so a new role needs an entry
 * in the enum and in both methods. addItem() and clear() announce their changes to attached views;
 * changing a field of an item already added is not announced.
 */
#include "connect_qt/WearTimeModel.h"

namespace kiv {

WearTimeModel::WearTimeModel(QObject* parent) : QAbstractListModel(parent) {}

WearTimeModel::~WearTimeModel() = default;

int WearTimeModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(items.size());
}

QVariant WearTimeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const WearTimeItem& item = *items[static_cast<std::size_t>(index.row())];
    switch (role) {
    case WearTimeRole:
        // Non-wear and data errors that overlap can add up to more than the day; such a day
        // shows no wear rather than a wrapped-around number.
        return item.wearTime > 0.0f ? static_cast<quint32>(item.wearTime) : 0u;
    case ErrorTimeRole:
        return item.errorTime;
    case TotalTimeRole:
        return item.totalTime;
    case DominantSteppingDiceFaceRole:
        return static_cast<quint32>(item.dominantSteppingDiceFace);
    case NumDominantSteppingDiceChangesFaceRole:
        return static_cast<quint32>(item.numDominantSteppingDiceChangesFace);
    case DominantSittingDiceFaceRole:
        return static_cast<quint32>(item.dominantSittingDiceFace);
    default:
        return {};
    }
}

QHash<int, QByteArray> WearTimeModel::roleNames() const
{
    return {
        {WearTimeRole, "wearTime"},
        {ErrorTimeRole, "errorTime"},
        {TotalTimeRole, "totalTime"},
        {DominantSteppingDiceFaceRole, "dominantSteppingDiceFace"},
        {NumDominantSteppingDiceChangesFaceRole, "numDominantSteppingDiceChangesFace"},
        {DominantSittingDiceFaceRole, "dominantSittingDiceFace"},
    };
}

// Takes ownership. The item must not be null, since data() dereferences it unchecked.
void WearTimeModel::addItem(std::unique_ptr<WearTimeItem> item)
{
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    items.push_back(std::move(item));
    endInsertRows();
}

void WearTimeModel::clear()
{
    // With no rows the last index would be -1, which is not a valid range for beginRemoveRows().
    if (items.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    items.clear();
    endRemoveRows();
}

}  // namespace kiv
