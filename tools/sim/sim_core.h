// vellomap-sim: a GPS receiver on a serial line, for trying Vellomap without one and for the
// link's tests.
//
// It opens a pseudo-terminal (and tells its slave path, the device Vellomap opens) or a
// serial device it is given, and plays one of:
//   - an NMEA 0183 receiver: RMC, GGA and/or GLL sentences with a chosen talker, at a chosen
//     rate, standing still, moving along a route of points, or circling a centre; or the
//     lines of a recorded NMEA log, paced by the log's own time stamps; or the bytes of a
//     log that Vellomap's "Record receiver..." wrote, at the pace they came;
//   - a DeLorme Tripmate: the same NMEA, but only once it has heard its wake-up text
//     "ASTRAL";
//   - a Garmin receiver on the binary serial protocol: it acknowledges and answers product
//     and position requests, can refuse a number of requests first, and can fall silent
//     after a number of answers;
//   - line noise: random bytes.
// On a pseudo-terminal it sends only while a program holds the slave open, and a Tripmate
// goes back to sleep when that program lets go.
//
// The logic lives in this small library so that tests can run a simulator in-process on a
// thread, as the program runs it on its main thread. Its framing and sentence code is its
// own: it does not share Vellomap's decoders, so a test over it checks one against the
// other.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vm::sim {

enum class Protocol { Nmea, Tripmate, Garmin, Noise };

struct GeoPoint {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
};

struct Options {
  Protocol protocol = Protocol::Nmea;
  std::string device;  // a serial device to use; empty: a new pseudo-terminal
  // The line's speed in bit/s: a device is set to it, and on a pseudo-terminal (which has no
  // speed of its own) the bytes go out at its pace, ten bits a byte, as a receiver's would.
  // 0: 4800, or 9600 for Garmin.
  int baud = 0;
  // A pseudo-terminal carries bytes at any speed. With this set it acts as a line does when
  // the program's side runs at another speed than `baud`: what the program sends is lost
  // and what the receiver sends arrives garbled (random bytes, as many as were sent).
  bool strictBaud = false;

  // Where the receiver is: standing at `position`, moving along `route` (from point to point
  // and back to the first) or circling `circleCentre` at `circleRadius` metres, at `speed`.
  GeoPoint position{48.1173, 11.5167};
  std::vector<GeoPoint> route;
  std::optional<GeoPoint> circleCentre;
  double circleRadius = 200.0;  // metres
  double speed = 10.0;          // knots
  // The error of each fix (NMEA and Garmin): north and east each off by a normal deviate of
  // this standard deviation, metres, drawn from `seed`; 95 % of the fixes then lie within
  // 2.4477 times it (sqrt(-2 ln 0.05)) of the true position. 0: exact fixes.
  double positionNoise = 0.0;

  // NMEA and Tripmate.
  std::string talker = "GP";
  bool rmc = true;
  bool gga = true;
  bool gll = false;
  double rate = 1.0;         // fixes a second (each fix sends every chosen sentence)
  bool invalid = false;      // RMC status V, GGA without a fix: what a receiver sends
                             // before it has one
  std::string replayFile;    // replay this log (NMEA lines or a receiver log) instead
  double replaySpeed = 1.0;  // the log's time runs this many times faster; 0: as fast as the
                             // line carries it
  bool replayLoop = false;   // start the log again at its end
  // The sentences of each fix in this order, among "rmc", "gga", "gll", "gsa" and "gsv"
  // (satellites, no position), in place of rmc, gga and gll; empty: RMC, GGA, GLL as chosen.
  std::vector<std::string> order;
  // Each fix (or each second of a replayed log, its lines up to the next time stamp) goes in
  // one write once the line has carried the one before, as USB receivers hand them over;
  // otherwise the bytes go out at the line's pace.
  bool burst = false;

  // Garmin.
  int refuse = 0;        // answer the first N requests with a refusal
  int silentAfter = -1;  // after N answers, answer nothing more (-1: never)
  int garble = 0;        // the first N answer packets carry a wrong checksum

  // Noise.
  uint32_t seed = 1;
  int noiseBytesPerSecond = 4000;

  double duration = 0;   // seconds to run; 0: until stopped
  bool verbose = false;  // the program prints what it does
};

// Parses the program's arguments; false with a message in `error` (or help in `error` and
// `help` set) when they are wrong or --help is asked.
bool ParseArguments(int argc, const char* const* argv, Options& options, std::string& error,
                    bool& help);
std::string HelpText();

// ---- pieces, exposed for tests ----

// "$" + body + "*" + checksum + CR LF; the checksum is the exclusive or of the body's bytes.
std::string NmeaSentence(const std::string& body);
// ddmm.mmmm,N / dddmm.mmmm,E
std::string NmeaLatitude(double degrees);
std::string NmeaLongitude(double degrees);

// The wire bytes of a Garmin packet: DLE, id, size, data, checksum, DLE, ETX, with every 16 in
// the size, data and checksum doubled.
// `checksumError` is added to the right checksum (0: a sound packet).
std::vector<uint8_t> GarminFrame(uint8_t id, const std::vector<uint8_t>& data,
                                 uint8_t checksumError = 0);

// A log of Vellomap's "Record receiver..." (gps/receiver_log.h): the header line
// RECEIVER_LOG_HEADER, then records "<ms> <count>\n<count bytes>\n". Read here with code of
// its own, so that a test checks the writer against it.
inline constexpr char RECEIVER_LOG_HEADER[] = "vellomap receiver log 1\n";
struct LogChunk {
  uint64_t ms = 0;  // milliseconds since the recording started
  std::vector<uint8_t> bytes;
};
// True when `contents` begins with the header; the whole records then go to `chunks`, up to
// the first one that is cut short or malformed (what a crash or a full disk leaves), which
// `complete` tells.
bool ParseReceiverLog(const std::string& contents, std::vector<LogChunk>& chunks,
                      bool* complete = nullptr);

// Where the receiver is `seconds` after its start, and its course over ground (degrees).
GeoPoint PositionAt(const Options& options, double seconds, double* course);

// `p` moved `north` and `east` metres on the GRS 80 ellipsoid (by its meridian and normal
// radii of curvature at p: exact to millimetres over tens of metres).
GeoPoint Displaced(GeoPoint p, double north, double east);

// ---- the receiver ----

class Simulator {
 public:
  explicit Simulator(Options options);
  ~Simulator();  // stops the thread and closes the line
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the line: the given device, or a new pseudo-terminal. False with a message.
  bool Open(std::string& error);
  // The slave path of the pseudo-terminal (or the device's path).
  const std::string& Path() const { return path_; }

  // Plays the receiver until Stop() or the options' duration; on the calling thread.
  void Run();
  // Plays it on a thread of its own.
  void Start();
  // Ends Run() soon (safe from a signal handler), and Stop() also waits for Start's thread.
  void RequestStop() { stop_.store(true); }
  void Stop();

  // Bytes straight onto the line (the test's own noise or data), from any thread.
  void WriteRaw(const std::vector<uint8_t>& bytes);

  // What happened, for tests; any thread.
  std::vector<uint8_t> Received();  // every byte the program sent us
  int SentencesSent() const { return sentencesSent_.load(); }  // with a position
  int FixesSent() const { return fixesSent_.load(); }
  int RequestsSeen() const { return requestsSeen_.load(); }  // Garmin requests
  int RefusalsSent() const { return refusalsSent_.load(); }
  int AnswersSent() const { return answersSent_.load(); }
  int AcknowledgementsSeen() const { return acksSeen_.load(); }
  bool Awake() const { return awake_.load(); }  // Tripmate: the wake-up text was heard
  bool ClientAttached() const { return attached_.load(); }
  // A replayed log (without --loop) has been handed to the line whole.
  bool ReplayFinished() const { return replayFinished_.load(); }
  // Wire bytes of everything sent, in order (Garmin: the packets; NMEA: the sentences).
  std::vector<uint8_t> Sent();

 private:
  void Write(const std::vector<uint8_t>& bytes);
  void Take(const uint8_t* bytes, size_t n, double now);
  void TakeGarminByte(uint8_t byte, double now);
  void HandleGarminPacket(uint8_t id, const std::vector<uint8_t>& data, double now);
  void SendFix(double now);
  void ReplayStep(double now);
  void ReplayChunkStep(double now);
  void Detached();
  // True while the program's side of a pseudo-terminal runs at another speed (strictBaud).
  bool WrongSpeed() const;
  uint8_t NoiseByte();

  Options options_;
  std::string path_;
  int fd_ = -1;
  bool isPty_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  std::mutex mutex_;  // received_, sent_, the write side of the line
  std::vector<uint8_t> received_;
  std::vector<uint8_t> sent_;

  std::atomic<int> sentencesSent_{0};
  std::atomic<int> fixesSent_{0};
  std::atomic<int> requestsSeen_{0};
  std::atomic<int> refusalsSent_{0};
  std::atomic<int> answersSent_{0};
  std::atomic<int> acksSeen_{0};
  std::atomic<bool> awake_{false};
  std::atomic<bool> attached_{false};
  std::atomic<bool> replayFinished_{false};

  int Baud() const;
  void Queue(const std::string& text);
  void Queue(const std::vector<uint8_t>& bytes);
  size_t LineSecond() const { return static_cast<size_t>(Baud() / 10); }  // bytes a second
  void Drain(double now);

  // Run()'s own state (one thread).
  std::vector<uint8_t> outbox_;  // bytes waiting for the line
  double credit_ = 0;            // bytes the line may take now
  double lastDrain_ = 0;
  double lineFreeAt_ = 0;       // --burst: when the line has carried the last write
  std::vector<uint8_t> frame_;  // Garmin packet being read: id, size, data, checksum
  bool inFrame_ = false;
  bool framePendingDle_ = false;
  int refusalsLeft_ = 0;
  int garblesLeft_ = 0;
  std::string wakeText_;  // Tripmate: what was heard so far
  std::vector<std::string> replayLines_;
  size_t replayIndex_ = 0;
  std::optional<double> replayStamp_;   // the log's time of day at the last line sent
  std::optional<double> replayDue_;     // when (run seconds) the line with a new stamp goes
  std::vector<LogChunk> replayChunks_;  // a receiver log's records
  std::optional<double> replayBase_;    // run seconds at which the first record went
  uint64_t noiseState_ = 1;
  std::mt19937_64 fixErrors_;  // positionNoise's deviates, on the simulator's thread
  GeoPoint WithError(GeoPoint p);
};

}  // namespace vm::sim
