// One running Vellomap per user and file store: the first start listens on a local socket
// named after both, a second start finds it, asks it to come to the front and ends.
#pragma once

#include <functional>
#include <memory>

#include <QtCore/QString>

class QLocalServer;

namespace vm {

// The socket name for this user and the current store root.
QString InstanceSocketName();

class SingleInstance {
 public:
  // `raise` runs on the user-interface thread whenever a later start pings this one.
  explicit SingleInstance(std::function<void()> raise);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another instance answered (and was asked to raise its window). Otherwise this
  // instance starts listening, replacing a socket left behind by one that crashed.
  bool PingOrListen();

 private:
  std::function<void()> raise_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace vm
