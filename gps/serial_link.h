// The serial connection to the receiver: "Connect" opens and configures the port of the GPS
// settings and starts the threads that collect and decode what the receiver sends;
// "Disconnect", the program's end and a lost Garmin receiver close it again.
//
// Shared state (core/state.h):
//   g.gpsConnected   1 from the moment the port is configured and the link threads run until
//                    GpsDisconnect; written here, read by the commands, menus and the worker.
//   g.receiveQueue   every byte read from the port, in order: SerialReaderThread puts them
//                    in; the one consumer (the NMEA parser, or a Garmin transaction) takes
//                    them out. Nothing read is ever dropped: a full queue is not read from.
//   g.readerStop, g.parserStop, g.garminStop  set by GpsDisconnect; cleared by GpsConnect.
//   g.linkTimer      reset to 0 at connect; advanced by the ticker.
//   g.gpsSettings    read afresh from "\Gps.set" at every connect.
// The open port itself (`portHandle`) and the link threads belong to this file alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vm {

// Connects the receiver of "\Gps.set": opens "COMn:" (see com_ports.h), applies the line
// settings (9600 bit/s under the Garmin protocol, otherwise the speed of the settings' index;
// 8 data bits, no parity, one stop bit, raw bytes, no flow control), raises DTR and RTS, and
// starts the reader and, for NMEA and Tripmate, the NMEA parser. A Garmin receiver must then
// answer a product request; a Tripmate gets its wake-up text (after 7 s, 20 times "ASTRAL"
// with carriage return and line feed, 100 ms apart, under the wait cursor). Returns 1 when
// connected; 0 after "Unable to open COMn:" with a second line naming the device and why it
// failed, e.g. "/dev/ttyACM0: No such file or directory" (titled "Communication error",
// nothing changed) or, for a Garmin receiver that did not answer, after disconnecting and "GPS
// reciver was disconnected !!!" with a second line naming the port, its device and speed and
// a hint, e.g. "No Garmin answer on COM1: (/dev/ttyUSB0) at 9600 bit/s. Is the receiver set
// to NMEA? Try GPS Setup > Find receiver." (titled "Communication GPS"). The Garmin wait runs
// under a progress box ("Connect") off the user-interface thread, which keeps answering; its
// "Cancel" disconnects and says nothing. User-interface thread, while g.gpsConnected is 0.
//
// A port whose line names tcp://host:port or gpsd://host:port (com_ports.h) connects to that
// address instead (the line settings mean nothing then, and gpsd is asked for its NMEA); the
// bytes reach the receive queue as they come, so the rest is the same.
// One that cannot be reached gives "Unable to open COMn:" with the address and the reason on
// the second line, e.g. "tcp://10.0.0.7:10110: Connection refused". A connection the other
// end closes is reported once, as a lost receiver (ReportGarminReceiverLost's box, menu and
// disconnect), from a thread of its own.
int GpsConnect();

// Sets the current and previous position to NO_POSITION, g.gpsConnected to 0 and the three
// stop flags, interrupts the reader's wait, waits for the link threads to end (the reader at
// once, the parser within its 20 ms waits) and then closes the port. Any thread but the link's own;
// doing it twice is harmless.
void GpsDisconnect();

// Thread entry (the parameter is ignored): until g.readerStop is 1 (or the network connection
// has ended or the serial port hung up, which it then hands on to be reported: a receiver
// unplugged gives the lost receiver's box once and the disconnect), sleeps until bytes arrive
// (or the disconnect interrupts it), records them ("Record receiver...") and puts them all
// into g.receiveQueue, and then lets the line fill for 20 ms before it looks again: a silent
// line never wakes it, a receiver's fix a handful of times, not for every byte. It reads only
// when the queue has room for a whole read (1000 bytes), and otherwise sleeps until the
// consumer has taken some: a sender faster than the consumer is held back by the line's (or
// TCP's) own buffers, and costs at most 1000 bytes a look.
// Returns 1.
uint32_t SerialReaderThread(void* parameter);

// For tests and measurements: the running reader's kernel thread id (0 when none runs), and
// how many times a reader has come back from one of its waits since the program started.
int SerialReaderThreadId();
uint64_t SerialReaderWakeUps();

// Writes bytes to the open port (nothing without one). A port that stays full for 200 ms
// loses the rest; write errors are not reported.
void WriteToPort(const uint8_t* bytes, size_t count);

// What the position worker does when a Garmin position request fails while it is not
// stopping: GpsDisconnect, "GPS reciver was disconnected !!!" titled "Communication GPS",
// and the GPS menu back to its disconnected state. Any thread (the message box blocks it
// until it is dismissed).
void ReportGarminReceiverLost();

// Waits until the report of a network connection that ended, when one is under way, is done
// (its box answered). Not on the user-interface thread while that box is up.
void WaitForReceiverLostReport();

}  // namespace vm
