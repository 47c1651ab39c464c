/*
 * Holds the record of the signed-in user and moves it between the cloud, memory and an encrypted
 * file. A request fills the fields and then signals; saving and reading are separate calls that
 * the caller makes with its folder and key. Request failures are reported by signal, file failures
 * by exception. The file holds one line of text with four fields parted by colons, so the reading
 * and the writing method must change together.
 */
#include "ui_common/Cloud/API/API_User.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>

#include "base/Log.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"
#include "ui_common/Cloud/CredentialFile.h"
#include "ui_common/Cloud/EncryptionKey.h"
#include "ui_common/Cloud/Tokens.h"

namespace kiv {

void API_User::requestUser(QNetworkAccessManager& manager, const Tokens& tokens)
{
    QNetworkReply* reply = manager.get(
        CloudService::authorisedJsonRequest(CloudService::url(CloudEndpoints::USER), tokens.getAccessToken()));
    connect(reply, &QNetworkReply::finished, this, &API_User::onRequestUserReply);
}

void API_User::onRequestUserReply()
{
    auto* finished = qobject_cast<QNetworkReply*>(sender());
    // Set before the reply is handled, because a receiver of userInfoFailed may call wasRefused()
    // from within the signal.
    refused_ = CloudRequestUtility::isAuthorisationRefused(finished);
    CloudRequestUtility::handleReply(
        finished,
        [this](QNetworkReply* reply) {
            const auto object = CloudRequestUtility::readJsonObject(reply);
            if (!object) {
                emit userInfoFailed(INVALID_REPLY);
                return;
            }
            firstName_ = CloudRequestUtility::stringValue(*object, "firstname").toUtf8();
            lastName_ = CloudRequestUtility::stringValue(*object, "lastname").toUtf8();
            userId_ = CloudRequestUtility::intValue(*object, "userid");
            userLevel_ = CloudRequestUtility::intValue(*object, "userlevel");
            emit userInfoSuccess();
        },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "get user info failed";
            emit userInfoFailed(reason);
        });
}

void API_User::readUserInfo(const std::wstring& folder, const EncryptionKey& key)
{
    // Cleared first, so that a read that throws leaves no names of an earlier user behind.
    firstName_.clear();
    lastName_.clear();
    const auto file = CredentialFile::read(CredentialFile::path(folder, FILE_NAME));
    if (!file)
        throw NoUserInfo();
    EncryptionKey::Bytes plain;
    try {
        plain = CredentialFile::unseal(key, *file);
    } catch (const EncryptionKey::InvalidKey&) {
        KIVLOG(WARNING) << "Invalid key";
        throw InvalidUserInfo();
    } catch (const EncryptionKey::DecryptionFailed&) {
        KIVLOG(WARNING) << "Decryption of key failed";
        throw InvalidUserInfo();
    }
    const QStringList parts = CredentialFile::text(plain).split(':');
    // "Ann:Lee:17:2" splits into four parts and gives id 17 and level 2. One colon more or less
    // changes the count and the record is refused.
    if (parts.size() != 4)
        throw InvalidUserInfo();
    firstName_ = parts[0].toUtf8();
    lastName_ = parts[1].toUtf8();
    // toInt() gives 0 for text that is no number, and hasUser() then reports that no record is
    // held.
    userId_ = parts[2].toInt();
    userLevel_ = parts[3].toInt();
}

void API_User::saveUserInfo(const std::wstring& folder, const EncryptionKey& key) const
{
    // Field order and separator are those readUserInfo() expects.
    const QByteArray text = firstName_ + ":" + lastName_ + ":" + QByteArray::number(userId_) + ":" +
                            QByteArray::number(userLevel_);
    const auto record = CredentialFile::seal(key, EncryptionKey::Bytes(text.begin(), text.end()));
    if (!CredentialFile::write(CredentialFile::path(folder, FILE_NAME), record))
        throw SaveUserInfoFailed();
}

void API_User::clearUserInfo(const std::wstring& folder)
{
    firstName_.clear();
    lastName_.clear();
    userId_ = 0;
    userLevel_ = 0;
    // The file has to go too, or the next readUserInfo() would bring the user back.
    CredentialFile::remove(CredentialFile::path(folder, FILE_NAME));
}

}  // namespace kiv
