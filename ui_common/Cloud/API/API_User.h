#pragma once
// Who is signed in: the user record asked of the cloud after a sign-in, kept encrypted in the
// credential store when the caller asks.

#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class EncryptionKey;
class Tokens;

class API_User : public QObject {
    Q_OBJECT

public:
    static constexpr const char* FILE_NAME = "1092126.k";

    class NoUserInfo : public std::runtime_error {
    public:
        NoUserInfo() : std::runtime_error("No username file") {}
    };
    class InvalidUserInfo : public std::runtime_error {
    public:
        InvalidUserInfo() : std::runtime_error("Invalid username file") {}
    };
    class SaveUserInfoFailed : public std::runtime_error {
    public:
        SaveUserInfoFailed() : std::runtime_error("Save username failed") {}
    };

    API_User() = default;

    void requestUser(QNetworkAccessManager& manager, const Tokens& tokens);
    void readUserInfo(const std::wstring& folder, const EncryptionKey& key);
    void saveUserInfo(const std::wstring& folder, const EncryptionKey& key) const;
    // Forgets the whole record, the id included, so nothing of a signed-out user stands in
    // for a later one.
    void clearUserInfo(const std::wstring& folder);

    QString getFirstName() const { return QString::fromUtf8(firstName_); }
    QString getLastName() const { return QString::fromUtf8(lastName_); }
    int getUserId() const { return userId_; }
    int getUserLevel() const { return userLevel_; }
    // A user id of 0 means no record is held.
    bool hasUser() const { return userId_ != 0; }
    // The last user request failed because the service refused the access token.
    bool wasRefused() const { return refused_; }

signals:
    void userInfoSuccess();
    void userInfoFailed(CommsFailure commsFailure);

public slots:
    void onRequestUserReply();

private:
    QByteArray firstName_;
    QByteArray lastName_;
    int userId_ = 0;
    int userLevel_ = 0;
    bool refused_ = false;
};

}  // namespace kiv
