#pragma once
// The ten columns the setups and downloads tables both begin with: when, which device, which
// program logged it and where the device was plugged in. Kept once so the two tables cannot
// drift apart.

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <QSqlQuery>

#include "connect_qt/DB/LogDB.h"

namespace kiv::device_identity {

using Form = LogDB::JsonForm;

inline constexpr LogDB::Column kColumns[] = {
    {"time", LogDB::kTextNotNull, "time", Form::Text},
    {"serial", LogDB::kTextNotNull, "serial", Form::Text},
    {"software", LogDB::kTextNotNull, "softwareVersion", Form::Text},
    {"firmware", LogDB::kIntegerDefaultNull, "firmwareVersion", Form::Integer},
    {"device_type", LogDB::kText, "deviceType", Form::Text},
    {"device_code", LogDB::kText, "deviceCode", Form::Text},
    {"device_family", LogDB::kText, "deviceFamily", Form::Text},
    {"motidock_connected", LogDB::kInteger, "motidock", Form::Integer},
    {"motidock_serial", LogDB::kText, "motidockSerial", Form::Text},
    {"usb_location", LogDB::kInteger, "usbLocation", Form::Integer},
};

// The ten columns followed by the table's own.
inline std::vector<LogDB::Column> withOwnColumns(std::initializer_list<LogDB::Column> own)
{
    std::vector<LogDB::Column> columns(std::begin(kColumns), std::end(kColumns));
    columns.insert(columns.end(), own);
    return columns;
}

template <typename Record>
void bind(QSqlQuery& query, const Record& record, const std::string& software)
{
    query.bindValue(":serial", LogDB::text(record.getSerial()));
    query.bindValue(":time", LogDB::text(record.getTimeText()));
    query.bindValue(":software", LogDB::text(software));
    query.bindValue(":firmware", LogDB::unsignedValue(record.getFirmware()));
    query.bindValue(":device_type", LogDB::text(record.getDeviceType()));
    query.bindValue(":device_code", LogDB::text(record.getDeviceCode()));
    query.bindValue(":device_family", LogDB::text(record.getDeviceFamily()));
    query.bindValue(":motidock_connected", LogDB::flag(record.getMotiDockConnected()));
    query.bindValue(":motidock_serial", LogDB::text(record.getMotiDockSerial()));
    query.bindValue(":usb_location", LogDB::unsignedValue(record.getUsbLocation()));
}

}  // namespace kiv::device_identity
