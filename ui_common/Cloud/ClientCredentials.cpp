/*
 * Obtains the id and secret that identify this installation to the cloud, either from an encrypted
 * file or by registering for new ones. Reading is synchronous and throws on failure, while
 * registration answers later by signal. New credentials are held only in memory until the caller
 * saves them. Id and secret are stored as one text joined by a colon, a format the reading and the
 * saving method share.
 */
#include "ui_common/Cloud/ClientCredentials.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QUrlQuery>

#include "base/Log.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"
#include "ui_common/Cloud/CredentialFile.h"
#include "ui_common/Cloud/EncryptionKey.h"

namespace kiv {

namespace {

// Size in bytes of the whole sealed file, not of the text in it. A change to the sealing or to the
// length of id or secret changes this size, and files of another size are refused on reading.
constexpr std::size_t kFileLength = 64;

}  // namespace

void ClientCredentials::readClientCredentialsFromFile(const std::wstring& folder, const EncryptionKey& key)
{
    const auto file = CredentialFile::read(CredentialFile::path(folder, FILE_NAME));
    if (!file)
        throw NoClientCredentials();
    // Checked before the key is used, so a truncated file is refused without trying to decrypt it.
    if (file->size() != kFileLength)
        throw InvalidClientCredentials();
    EncryptionKey::Bytes plain;
    try {
        plain = CredentialFile::unseal(key, *file);
    } catch (const std::runtime_error& e) {
        KIVLOG(INFO) << e.what();
        throw InvalidClientCredentials();
    }
    const QStringList parts = CredentialFile::text(plain).split(':');
    // Exactly one colon is allowed: "app_42:xyz" gives the id app_42 and the secret xyz. The
    // fields are set only after this check, so a read that throws leaves earlier credentials
    // untouched.
    if (parts.size() != 2)
        throw InvalidClientCredentials();
    clientId_ = parts[0];
    clientSecret_ = parts[1];
    emit clientCredentialsRead();
}

void ClientCredentials::requestNewCredentials(QNetworkAccessManager& manager, int clientType)
{
    QUrlQuery query;
    query.addQueryItem("clientType", QString::number(static_cast<unsigned>(clientType)));
    QNetworkRequest request = CloudService::jsonRequest(CloudService::url(CloudEndpoints::REGISTRATION, query));
    // A client that registers has no credentials of its own yet, so the request carries the fixed
    // registration credential. It goes into the header as it stands, with no encoding here.
    request.setRawHeader("Authorization", QString("Basic %1").arg(REGISTRATION_CREDENTIAL).toLocal8Bit());
    QNetworkReply* reply = manager.get(request);
    connect(reply, &QNetworkReply::finished, this, &ClientCredentials::onGenerateNewCredentialsReply);
}

void ClientCredentials::onGenerateNewCredentialsReply()
{
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()),
        [this](QNetworkReply* reply) {
            const auto object = CloudRequestUtility::readJsonObject(reply);
            if (!object) {
                emit clientCredentialsFailed(INVALID_REPLY);
                return;
            }
            // Both fields are set before the signal, so a receiver can save them directly.
            clientId_ = CloudRequestUtility::stringValue(*object, "client_id");
            clientSecret_ = CloudRequestUtility::stringValue(*object, "client_secret");
            emit clientCredentialsCreated();
        },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "generate client credentials failed";
            emit clientCredentialsFailed(reason);
        });
}

void ClientCredentials::saveClientCredentials(const std::wstring& folder, const EncryptionKey& key) const
{
    // Must stay in step with the split in readClientCredentialsFromFile().
    const QByteArray text = (clientId_ + ":" + clientSecret_).toUtf8();
    const auto record = CredentialFile::seal(key, EncryptionKey::Bytes(text.begin(), text.end()));
    if (!CredentialFile::write(CredentialFile::path(folder, FILE_NAME), record))
        throw SaveCredentialsFailed();
}

// Takes the number after the underscore of the id: "app_42" gives 42. The result is 0 when there
// is no id, when the id has no underscore or more than one, as in "my_app_42", and when the second
// part is no number or exceeds 4294967295.
quint32 ClientCredentials::getClientNumber() const
{
    const QStringList parts = clientId_.split('_');
    if (parts.size() != 2)
        return 0;
    bool ok = false;
    const quint32 number = parts[1].toUInt(&ok);
    return ok ? number : 0;
}

}  // namespace kiv
