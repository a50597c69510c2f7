#include "gps/serial_link.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "gps/com_ports.h"
#include "gps/garmin_link.h"
#include "gps/gps_settings.h"
#include "gps/nmea_parser.h"
#include "gps/net_port.h"
#include "gps/receiver_log.h"
#include "gps/serial_port.h"
#include "platform/threads.h"
#include "platform/wakeable.h"
#include "platform/ui.h"
#include "platform/wide.h"
#include "core/menus.h"
#include "core/state.h"
#include "core/ui_sleep.h"

namespace vm {

namespace {

// A Garmin receiver talks at this speed whatever the settings' speed index says.
constexpr int32_t GARMIN_BITS_PER_SECOND = 9600;

// After each read the reader lets the line fill for READ_PAUSE_MS before it reads again, so
// that a receiver's sentences, which trickle in a few bytes at a time, wake it some fifty
// times a second at most instead of once for every byte. Nothing waits on it: whatever the
// pause gathers is read whole at the next look. It also bounds what a sender that floods
// costs: at most READ_CHUNK_BYTES a pause, some four times what a 115200 bit/s line carries,
// while the rest stays with the sender.
constexpr int READ_PAUSE_MS = 20;
constexpr size_t READ_CHUNK_BYTES = 1000;
constexpr int WRITE_TIMEOUT_MS = 200;

// The Tripmate sleeps until it has heard its wake-up text several times.
constexpr uint32_t TRIPMATE_SETTLE_MS = 7000;
constexpr int TRIPMATE_GREETINGS = 20;
constexpr uint32_t TRIPMATE_GREETING_GAP_MS = 100;
constexpr uint16_t TRIPMATE_WAKE_UP[] = {'A', 'S', 'T', 'R', 'A', 'L', 0};
constexpr uint16_t CARRIAGE_RETURN_LINE_FEED[] = {13, 10, 0};

// The status box is wider when it also shows the NMEA speed.
constexpr int32_t STATUS_BOX_WIDTH_NMEA = 120;
constexpr int32_t STATUS_BOX_WIDTH_GARMIN = 80;
constexpr int32_t STATUS_BOX_HEIGHT = 15;

// The open port and the link's threads. connectMutex keeps a connect and disconnects from
// other threads (the position worker's) from interleaving; portMutex keeps a write from
// meeting the close. The reader reads the port without a lock: it is joined before the
// port closes, and the disconnect interrupts its wait (under connectMutex, so never while
// the port is being opened or closed).
struct Link {
  std::mutex connectMutex;
  std::mutex portMutex;
  SerialPort serialPort;
  NetPort netPort;
  // The one of the two that the port's line names; chosen by the connect (under both locks)
  // before the reader starts.
  ReceiverPort* portHandle = &serialPort;
  OwnedThread reader;
  OwnedThread parser;
  // Reports a connection that the other end ended (the reader cannot: the disconnect joins
  // it). Started by the reader as it ends; joined by the next one and at the program's end.
  std::mutex reporterMutex;
  OwnedThread lostReporter;
  // Written by the reader, read by tests: its kernel thread id (0 when none runs) and the
  // number of times it has come back from a wait since the program started.
  std::atomic<int> readerThreadId{0};
  std::atomic<uint64_t> readerWakeUps{0};
};

Link& TheLink() {
  static Link link;
  return link;
}

void ShowMessage(const WChar* text, const WChar* caption) {
  if (HasUi()) ui().MessageBox(text, caption, MB_OK);
}

void ShowReceiverLost() { ShowMessage(u"GPS reciver was disconnected !!!", u"Communication GPS"); }

bool OpenSerialPort(const GpsSettings& settings, const std::string& device, std::string& failure);
bool StartLinkThreads(const GpsSettings& settings);

// Opens and configures the port and starts the link threads; false (nothing changed) when
// the port cannot be opened, with the device and the reason in `failure`.
bool OpenLink(const GpsSettings& settings, std::string& failure) {
  Link& link = TheLink();
  std::lock_guard<std::mutex> lock(link.connectMutex);
  std::string device = ComPortDevice(static_cast<int16_t>(settings.port) + 1);
  ReceiverAddress address;
  std::string addressFailure;
  if (!ParseReceiverAddress(device, address, addressFailure)) {
    failure = device + ": " + addressFailure;
    return false;
  }
  {
    std::lock_guard<std::mutex> portLock(link.portMutex);
    // A link still open holds its port like any other program would.
    if (link.portHandle->IsOpen()) {
      failure = device + ": in use by this program";
      return false;
    }
    if (address.kind != ReceiverKind::SerialDevice) {
      // A receiver on the network: the serial settings mean nothing to it.
      const NetPort::Protocol protocol = address.kind == ReceiverKind::Gpsd
                                             ? NetPort::Protocol::GpsdNmeaWatch
                                             : NetPort::Protocol::NmeaText;
      if (!link.netPort.Open(address.host, address.service, protocol)) {
        failure = device + ": " + link.netPort.OpenFailure();
        return false;
      }
      link.portHandle = &link.netPort;
    } else {
      link.portHandle = &link.serialPort;
      if (!OpenSerialPort(settings, device, failure)) return false;
    }
  }
  return StartLinkThreads(settings);
}

// Opens and configures the serial port of `device` for the settings. Under both locks.
bool OpenSerialPort(const GpsSettings& settings, const std::string& device, std::string& failure) {
  Link& link = TheLink();
  if (!link.serialPort.Open(device)) {
    failure = device.empty() ? "COM" + std::to_string(static_cast<int16_t>(settings.port) + 1) +
                                   ": " + link.serialPort.OpenFailure()
                             : device + ": " + link.serialPort.OpenFailure();
    return false;
  }
  // Whatever the port refuses it keeps; an NMEA speed index outside the table leaves the
  // port's own speed.
  int32_t speed = 0;
  if (settings.protocol == PROTOCOL_GARMIN)
    speed = GARMIN_BITS_PER_SECOND;
  else if (settings.baudRate >= 0 && settings.baudRate < 8)
    speed = BAUD_RATES[settings.baudRate];
  link.serialPort.Configure(speed);
  link.serialPort.RaiseModemLines();  // a pseudo-terminal has no modem lines
  return true;
}

// Starts the reader and, for NMEA and Tripmate, the parser on the port just opened. Under
// connectMutex.
bool StartLinkThreads(const GpsSettings& settings) {
  Link& link = TheLink();
  g.readerStop.store(0);
  g.garminStop.store(0);
  g.receiveQueue.Drop();  // what an earlier connection left; no reader runs yet
  g.workerPaused.store(1);
  g.linkTimer.store(0);
  link.reader = OwnedThread([] { SerialReaderThread(nullptr); });
  if (settings.protocol == PROTOCOL_NMEA || settings.protocol == PROTOCOL_TRIPMATE) {
    g.parserStop.store(0);
    link.parser = OwnedThread([] { NmeaParserThread(nullptr); });
  }
  g.gpsConnected.store(1);
  return true;
}

// What a receiver that went away gives: the link closed, its message, the GPS menu back to its
// disconnected state. Nothing when the user has disconnected meanwhile: taking the connected
// flag first makes it once, whoever else sees the receiver go.
void StartReceiverLostReport() {
  Link& link = TheLink();
  std::lock_guard<std::mutex> lock(link.reporterMutex);
  link.lostReporter = OwnedThread([] {
    if (g.gpsConnected.exchange(0) != 1) return;
    ReportGarminReceiverLost();
  });
}

void GreetTripmate() {
  BeginWaitCursor();
  for (uint32_t waited = 0; waited < TRIPMATE_SETTLE_MS; waited += TRIPMATE_GREETING_GAP_MS)
    UiAwareSleep(TRIPMATE_GREETING_GAP_MS);
  for (int i = 0; i < TRIPMATE_GREETINGS; ++i) {
    SendText(TRIPMATE_WAKE_UP);
    SendText(CARRIAGE_RETURN_LINE_FEED);
    UiAwareSleep(TRIPMATE_GREETING_GAP_MS);
  }
  EndWaitCursor();
}

// The port as a user finds it again in "GPS Setup" and "ComPorts.txt": "COM1: (/dev/ttyUSB0)
// at 9600 bit/s", or without the speed for a receiver on the network.
std::u16string PortTried(int32_t port, int32_t bitsPerSecond) {
  const std::string device = ComPortDevice(static_cast<int16_t>(port) + 1);
  ReceiverAddress address;
  std::string failure;
  std::u16string text = ComPortName(port) + u" (" + Utf8ToWide(device) + u")";
  if (ParseReceiverAddress(device, address, failure) && address.kind != ReceiverKind::SerialDevice)
    return text;
  return text + u" at " + Utf8ToWide(std::to_string(bitsPerSecond)) + u" bit/s";
}

enum class ProductAnswer { Answered, Silent, Cancelled };

// The product request a Garmin receiver answers at connect. Asked from the user-interface
// thread, the wait (up to about 5 s) runs on a thread of its own under a progress box, so
// that the window keeps answering; its "Cancel" ends the wait.
ProductAnswer AskGarminProduct(const std::u16string& tried) {
  if (!HasUi() || !ui().IsUiThread())
    return GarminTransaction(GARMIN_PRODUCT_REQUEST) ? ProductAnswer::Answered
                                                     : ProductAnswer::Silent;
  bool answered = false;  // written by the task, read after it has returned
  const bool finished = ui().RunWithProgress(u"Connect", [&](ProgressReport& report) {
    const std::u16string text = u"Waiting for a Garmin answer on " + tried;
    report.Show(text.c_str(), 0);
    answered = GarminTransaction(GARMIN_PRODUCT_REQUEST, [&report] {
                 return report.Cancelled();
               }).has_value();
  });
  if (!finished) return ProductAnswer::Cancelled;
  return answered ? ProductAnswer::Answered : ProductAnswer::Silent;
}

}  // namespace

int GpsConnect() {
  ReadGpsSettings(g.gpsSettings);
  const GpsSettings settings = g.gpsSettings;
  std::string failure;
  if (!OpenLink(settings, failure)) {
    // The second line names the device behind the port and why it failed, so that the user
    // can fix the port's line in "ComPorts.txt".
    std::u16string text = u"Unable to open " + ComPortName(settings.port) + u"\n" +
                          Utf8ToWide(failure);
    ShowMessage(text.c_str(), u"Communication error");
    return 0;
  }

  if (settings.protocol == PROTOCOL_GARMIN) {
    const std::u16string tried = PortTried(settings.port, GARMIN_BITS_PER_SECOND);
    const ProductAnswer answer = AskGarminProduct(tried);
    if (answer != ProductAnswer::Answered) {
      GpsDisconnect();
      // A receiver that says nothing a Garmin would is most often one that speaks NMEA.
      if (answer == ProductAnswer::Silent) {
        const std::u16string text =
            u"GPS reciver was disconnected !!!\nNo Garmin answer on " + tried +
            u". Is the receiver set to NMEA? Try GPS Setup > Find receiver.";
        ShowMessage(text.c_str(), u"Communication GPS");
      }
      g.workerPaused.store(0);
      return 0;
    }
  }
  if (settings.protocol == PROTOCOL_TRIPMATE) GreetTripmate();

  g.statusBoxWidth.store(settings.protocol != PROTOCOL_GARMIN ? STATUS_BOX_WIDTH_NMEA
                                                              : STATUS_BOX_WIDTH_GARMIN);
  g.statusBoxHeight.store(STATUS_BOX_HEIGHT);
  g.workerPaused.store(0);
  return 1;
}

void GpsDisconnect() {
  g.currentLatitude.store(NO_POSITION);
  g.currentLongitude.store(NO_POSITION);
  g.previousLatitude.store(NO_POSITION);
  g.previousLongitude.store(NO_POSITION);
  g.gpsConnected.store(0);
  g.readerStop.store(1);
  g.garminStop.store(1);
  g.parserStop.store(1);

  Link& link = TheLink();
  std::lock_guard<std::mutex> lock(link.connectMutex);
  link.portHandle->Interrupt();  // the reader's wait ends at once and it sees its stop flag
  link.reader.Join();
  link.parser.Join();
  std::lock_guard<std::mutex> portLock(link.portMutex);
  link.portHandle->Close();
  // The status box, the arrow and the cross go with the connection: the window is drawn again
  // without them, receiver or no receiver to redraw it.
  if (HasUi()) ui().InvalidateWindow();
}

namespace {

// Sleeps until the receive queue has room for a whole read, or the reader is stopped.
void WaitForRoom() {
  const auto ready = [] {
    return g.readerStop.load() != 0 || g.receiveQueue.Space() >= READ_CHUNK_BYTES;
  };
  while (!WaitForChange({&g.receiveQueue.Taken(), &g.readerStop},
                        WaitClock::now() + std::chrono::hours(1), ready)) {
  }
}

}  // namespace

uint32_t SerialReaderThread(void*) {
  Link& link = TheLink();
  ReceiverPort& port = *link.portHandle;
  link.readerThreadId.store(static_cast<int>(::syscall(SYS_gettid)));
  uint8_t chunk[READ_CHUNK_BYTES];
  while (g.readerStop.load() == 0) {
    // A full queue is not read from: the line's own buffer, or TCP, holds the sender back
    // until the consumer has taken its share.
    if (g.receiveQueue.Space() < sizeof chunk) {
      WaitForRoom();
      link.readerWakeUps.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    // Sleeps until bytes arrive or the disconnect interrupts the port.
    const size_t n = port.Read(chunk, sizeof chunk, SerialPort::WAIT_FOREVER);
    link.readerWakeUps.fetch_add(1, std::memory_order_relaxed);
    if (n == 0) {
      if (port.Dropped() && g.readerStop.load() == 0) {
        // The other end ended the connection (a network peer closed it, a serial receiver was
        // unplugged): nothing more will come on it.
        StartReceiverLostReport();
        break;
      }
      continue;
    }
    RecordReceivedBytes(chunk, n);
    g.receiveQueue.Push(chunk, n);  // all of it: there was room for a whole read
    if (g.readerStop.load() == 0) {
      port.Pause(READ_PAUSE_MS);
      link.readerWakeUps.fetch_add(1, std::memory_order_relaxed);
    }
  }
  link.readerThreadId.store(0);
  return 1;
}

int SerialReaderThreadId() { return TheLink().readerThreadId.load(); }

uint64_t SerialReaderWakeUps() {
  return TheLink().readerWakeUps.load(std::memory_order_relaxed);
}

void WriteToPort(const uint8_t* bytes, size_t count) {
  Link& link = TheLink();
  std::lock_guard<std::mutex> lock(link.portMutex);
  link.portHandle->Write(bytes, count, WRITE_TIMEOUT_MS);
}

void ReportGarminReceiverLost() {
  GpsDisconnect();
  ShowReceiverLost();
  UpdateGpsMenu();
}

void WaitForReceiverLostReport() {
  Link& link = TheLink();
  OwnedThread reporter;
  {
    std::lock_guard<std::mutex> lock(link.reporterMutex);
    reporter = std::move(link.lostReporter);
  }
  reporter.Join();
}

}  // namespace vm
