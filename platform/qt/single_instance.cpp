#include "platform/qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <algorithm>
#include <cerrno>

#include "platform/files.h"

namespace vm {

namespace {

constexpr int PING_TIMEOUT_MS = 500;
// How long a start that found the claim taken tries to reach the holder: the holder may have
// taken the lock a moment ago and not be listening yet.
constexpr int CLAIMED_PING_TIMEOUT_MS = 5000;
constexpr int PING_RETRY_MS = 20;
// The requests, one line each: "raise", or "open " and the file's host path in hexadecimal
// UTF-8 (a path may hold any byte but 0, a line break too).
const QByteArray RAISE_REQUEST = QByteArrayLiteral("raise\n");
const QByteArray OPEN_REQUEST = QByteArrayLiteral("open ");

QByteArray RequestFor(const QString& file) {
  if (file.isEmpty()) return RAISE_REQUEST;
  return OPEN_REQUEST + file.toUtf8().toHex() + '\n';
}

// Sends `request` to the instance listening on `name`, trying again until `timeoutMs` has
// passed; true when the request was delivered.
bool Ping(const QString& name, int timeoutMs, const QByteArray& request) {
  QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(name);
    int wait = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1));
    if (socket.waitForConnected(std::min(wait, PING_TIMEOUT_MS))) {
      socket.write(request);
      bool sent = socket.waitForBytesWritten(PING_TIMEOUT_MS);
      socket.disconnectFromServer();
      if (sent) return true;
    }
    if (deadline.hasExpired()) return false;
    QThread::msleep(PING_RETRY_MS);
  }
}

}  // namespace

QString InstanceSocketName() {
  QByteArray key = QByteArray::fromStdString(StoreRoot()) + '\n' +
                   QByteArray::number(static_cast<qulonglong>(getuid()));
  QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(20);
  return QStringLiteral("vellomap-") + QString::fromLatin1(hash);
}

std::string InstanceLockPath() {
  // Beside the socket, which QLocalServer puts in the temporary folder.
  return QDir(QDir::tempPath())
      .filePath(InstanceSocketName() + QStringLiteral(".lock"))
      .toStdString();
}

SingleInstance::SingleInstance(std::function<void()> raise,
                               std::function<void(const QString& path)> open)
    : raise_(std::move(raise)), open_(std::move(open)) {}

SingleInstance::~SingleInstance() {
  // The socket goes first, so that a start that takes the claim next never finds a listener.
  server_.reset();
  if (lockFd_ >= 0) {
    // Removed while still locked, so that no start can take a claim on a file about to go.
    ::unlink(lockPath_.c_str());
    ::close(lockFd_);  // closing releases the lock
  }
}

bool SingleInstance::PingOrListen(const QString& file) {
  const QByteArray request = RequestFor(file);
  if (server_ || lockFd_ >= 0) return false;  // this instance already holds the claim
  QString name = InstanceSocketName();
  lockPath_ = InstanceLockPath();
  switch (TakeClaim()) {
    case Claim::Taken:
      Listen(name);  // without a socket it runs on alone, unreachable for later starts
      return false;
    case Claim::Held:
      // Another instance holds the claim: it runs, this start does not, whether or not the
      // holder answers in time.
      Ping(name, CLAIMED_PING_TIMEOUT_MS, request);
      return true;
    case Claim::Unavailable:
      break;
  }
  // No claim to be had: the socket alone decides, as well as it can.
  if (Ping(name, PING_TIMEOUT_MS, request)) return true;
  Listen(name);
  return false;
}

SingleInstance::Claim SingleInstance::TakeClaim() {
  // A holder removes the lock file when it ends (while it still holds the lock). A start
  // that opened the file just before may then lock the removed file: it finds the name no
  // longer leading to what it locked and tries again with the file that is there now.
  for (int attempt = 0; attempt < 10; ++attempt) {
    // O_NOFOLLOW: the temporary folder is shared with everyone.
    int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Claim::Unavailable;
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      int error = errno;
      ::close(fd);
      return error == EWOULDBLOCK ? Claim::Held : Claim::Unavailable;
    }
    struct stat opened, named;
    if (::fstat(fd, &opened) == 0 && ::stat(lockPath_.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      lockFd_ = fd;
      return Claim::Taken;
    }
    ::close(fd);
  }
  return Claim::Unavailable;
}

bool SingleInstance::Listen(const QString& name) {
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file here was left behind by an instance that crashed: whoever could still be
  // listening on it would hold the claim.
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) {
    server_.reset();
    return false;
  }
  QLocalServer* server = server_.get();
  QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
    while (QLocalSocket* client = server->nextPendingConnection()) {
      QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
        while (client->canReadLine()) Request(client->readLine());
      });
    }
  });
  return true;
}

void SingleInstance::Request(const QByteArray& line) {
  if (line == RAISE_REQUEST) {
    if (raise_) raise_();
    return;
  }
  if (!line.startsWith(OPEN_REQUEST) || !line.endsWith('\n')) return;
  const QByteArray hex = line.mid(OPEN_REQUEST.size(), line.size() - OPEN_REQUEST.size() - 1);
  const QByteArray path = QByteArray::fromHex(hex);
  if (path.isEmpty() || path.contains('\0')) return;
  if (raise_) raise_();
  if (open_) open_(QString::fromUtf8(path));
}

}  // namespace vm
