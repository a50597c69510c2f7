#include "gps/serial_link.h"

#include <mutex>
#include <string>

#include "gps/com_ports.h"
#include "gps/garmin_link.h"
#include "gps/gps_settings.h"
#include "gps/nmea_parser.h"
#include "gps/serial_port.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "core/menus.h"
#include "core/state.h"
#include "core/ui_sleep.h"

namespace vm {

namespace {

constexpr int32_t PROTOCOL_GARMIN = 0;
constexpr int32_t PROTOCOL_NMEA = 1;
constexpr int32_t PROTOCOL_TRIPMATE = 2;

// A Garmin receiver talks at this speed whatever the settings' speed index says.
constexpr int32_t GARMIN_BITS_PER_SECOND = 9600;

// The reader's longest wait for bytes before it looks at its stop flag again.
constexpr int READER_POLL_MS = 5;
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
// port closes.
struct Link {
  std::mutex connectMutex;
  std::mutex portMutex;
  SerialPort portHandle;
  OwnedThread reader;
  OwnedThread parser;
};

Link& TheLink() {
  static Link link;
  return link;
}

void ShowMessage(const WChar* text, const WChar* caption) {
  if (HasUi()) ui().MessageBox(text, caption, MB_OK);
}

void ShowReceiverLost() { ShowMessage(u"GPS reciver was disconnected !!!", u"Communication GPS"); }

// Opens and configures the port and starts the link threads; false (nothing changed) when
// the port cannot be opened.
bool OpenLink(const GpsSettings& settings) {
  Link& link = TheLink();
  std::lock_guard<std::mutex> lock(link.connectMutex);
  std::string device = ComPortDevice(static_cast<int16_t>(settings.port) + 1);
  {
    std::lock_guard<std::mutex> portLock(link.portMutex);
    // A link still open holds its port like any other program would.
    if (link.portHandle.IsOpen() || !link.portHandle.Open(device)) return false;
    // Whatever the port refuses it keeps; an NMEA speed index outside the table leaves the
    // port's own speed.
    int32_t speed = 0;
    if (settings.protocol == PROTOCOL_GARMIN)
      speed = GARMIN_BITS_PER_SECOND;
    else if (settings.baudRate >= 0 && settings.baudRate < 8)
      speed = BAUD_RATES[settings.baudRate];
    link.portHandle.Configure(speed);
    link.portHandle.RaiseModemLines();  // a pseudo-terminal has no modem lines
  }

  g.readerStop.store(0);
  g.garminStop.store(0);
  g.receiveCount.store(0);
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

}  // namespace

int GpsConnect() {
  ReadGpsSettings(g.gpsSettings);
  const GpsSettings settings = g.gpsSettings;
  if (!OpenLink(settings)) {
    std::u16string text = u"Unable to open " + ComPortName(settings.port);
    ShowMessage(text.c_str(), u"Communication error");
    return 0;
  }

  if (settings.protocol == PROTOCOL_GARMIN && !GarminTransaction(GARMIN_PRODUCT_REQUEST)) {
    GpsDisconnect();
    ShowReceiverLost();
    g.workerPaused.store(0);
    return 0;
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
  link.reader.Join();
  link.parser.Join();
  std::lock_guard<std::mutex> portLock(link.portMutex);
  link.portHandle.Close();
}

uint32_t SerialReaderThread(void*) {
  SerialPort& port = TheLink().portHandle;
  uint8_t chunk[READ_CHUNK_BYTES];
  while (g.readerStop.load() == 0) {
    size_t n = 0;
    while (n == 0 && g.readerStop.load() == 0) n = port.Read(chunk, sizeof chunk, READER_POLL_MS);
    AppendToReceiveBuffer(chunk, n);
  }
  return 1;
}

void AppendToReceiveBuffer(const uint8_t* bytes, size_t count) {
  int32_t i = g.receiveCount.load();
  if (i < 0 || i >= RECEIVE_BUFFER_UNITS) {
    i = 0;
    g.receiveCount.store(0);
  }
  for (size_t k = 0; k < count; ++k) {
    g.receiveBuffer[i].store(bytes[k]);
    int32_t next = i + 1 < RECEIVE_BUFFER_UNITS ? i + 1 : 0;
    // The unit is stored before it is counted, so a consumer never reads a unit not yet
    // written. A count that changed meanwhile was set to 0 by a consumer.
    int32_t expected = i;
    if (!g.receiveCount.compare_exchange_strong(expected, next)) return;
    i = next;
  }
}

void WriteToPort(const uint8_t* bytes, size_t count) {
  Link& link = TheLink();
  std::lock_guard<std::mutex> lock(link.portMutex);
  link.portHandle.Write(bytes, count, WRITE_TIMEOUT_MS);
}

void ReportGarminReceiverLost() {
  GpsDisconnect();
  ShowReceiverLost();
  UpdateGpsMenu();
}

}  // namespace vm
