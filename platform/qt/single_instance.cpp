#include "platform/qt/single_instance.h"

#include <unistd.h>

#include <QtCore/QCryptographicHash>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include "platform/files.h"

namespace vm {

namespace {

constexpr int PING_TIMEOUT_MS = 500;
const QByteArray RAISE_REQUEST = QByteArrayLiteral("raise\n");

}  // namespace

QString InstanceSocketName() {
  QByteArray key = QByteArray::fromStdString(StoreRoot()) + '\n' +
                   QByteArray::number(static_cast<qulonglong>(getuid()));
  QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(20);
  return QStringLiteral("vellomap-") + QString::fromLatin1(hash);
}

SingleInstance::SingleInstance(std::function<void()> raise) : raise_(std::move(raise)) {}
SingleInstance::~SingleInstance() = default;

bool SingleInstance::PingOrListen() {
  QString name = InstanceSocketName();
  {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(PING_TIMEOUT_MS)) {
      socket.write(RAISE_REQUEST);
      socket.waitForBytesWritten(PING_TIMEOUT_MS);
      socket.disconnectFromServer();
      return true;
    }
  }
  if (server_) return false;
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) {
    server_.reset();  // runs on without the single-instance rule
    return false;
  }
  QLocalServer* server = server_.get();
  QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
    while (QLocalSocket* client = server->nextPendingConnection()) {
      QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
        while (client->canReadLine())
          if (client->readLine() == RAISE_REQUEST && raise_) raise_();
      });
    }
  });
  return false;
}

}  // namespace vm
