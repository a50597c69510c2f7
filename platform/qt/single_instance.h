// One running Vellomap per user and file store. The claim is a lock file beside the instance
// socket, locked with flock for the life of the program: exactly one of any number of starts
// takes it, however close together they come. The holder listens on a local socket named
// after the user and the store; every later start asks it through that socket to come to the
// front (and to open the file it was started with), and ends.
#pragma once

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace vm {

// The socket name for this user and the current store root.
QString InstanceSocketName();
// The host path of the lock file of that socket.
std::string InstanceLockPath();

class SingleInstance {
 public:
  // `raise` runs on the user-interface thread whenever a later start pings this one; `open`
  // after it, with the host path, when that start was given a file.
  explicit SingleInstance(std::function<void()> raise,
                          std::function<void(const QString& path)> open = {});
  // Stops listening, then gives the claim up and removes the lock file.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another instance holds the claim: it was asked to raise its window (waiting a
  // little for it to listen, when it took the claim only just now). Otherwise this instance
  // holds the claim from now on, replaces a socket left behind by one that crashed and
  // listens. Without a lock file (a temporary folder it cannot write) it falls back to
  // pinging the socket and listening when nobody answers.
  // `file`, when not empty, is the host path (absolute) handed to the running instance.
  bool PingOrListen(const QString& file = {});

 private:
  enum class Claim { Taken, Held, Unavailable };
  Claim TakeClaim();
  bool Listen(const QString& name);

  void Request(const QByteArray& line);

  std::function<void()> raise_;
  std::function<void(const QString& path)> open_;
  std::unique_ptr<QLocalServer> server_;
  std::string lockPath_;
  int lockFd_ = -1;  // the locked claim; -1 when this instance holds none
};

}  // namespace vm
